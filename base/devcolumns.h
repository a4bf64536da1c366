/*
 * Numbers the columns of the device table and pairs each number with its heading. An enumerator is
 * the index of its caption in the array, so both lists must keep the same order; a column added in
 * the middle shifts every later number.
 */
#pragma once
// The columns of the device table: their identifiers (the index that OvSensor::Text takes) and their captions.
#include <array>
#include <cstdint>

enum DevColumn : int16_t {
  ColIndex = 0, ColEntryName, ColEntryNum, ColConChannel, ColNetAddr, ColDevName, ColDevNum, ColSnrNum,
  ColDiameter, ColImpulseWOut, ColKprm, ColPprm, ColLink, ColDirection, ColGrNum, ColTmlNum, ColErrSet, ColErrCur,
  ColVolume, ColSpend, ColSpendAve, ColSpendVar, ColSpendS2, ColSpendSgm, ColSpendMin, ColSpendMax, ColDrtReal,
  ColBdRate, ColSignalMode, ColGrpDflt, ColErrPrev, ColCalcMode, ColVFlow, ColConChIndex, ColUnOutN, ColFrqCur,
  ColDMode, ColReverse, ColNetAddr0, ColLblFLK, ColImpulseCnt,
};
// One more than the last enumerator, ColImpulseCnt = 40. Raised without a new caption, it would
// leave a null pointer at the end of the array; set too low, the array does not compile.
inline constexpr int16_t kDevColumnCount = 41;

// Row 0 of the table's text matrix; column 26 (ColDrtReal) has none.
inline constexpr std::array<const char*, kDevColumnCount> kDevColumnCaptions{
    "   ",          " Вход ",     " № ",         "№КС",         " СА ",        " Тип прибора ", " №Приб. ",
    " №Датч. ",     " Ду ",       " имп/л ",     " Коэф. К ",   " Коэф. Р ",   " №К ",          " +/- ",
    " Вкл ",        " Эт. ",      " Погр. % ",   " Погр. % ",   " Объем ",     " Расход ",      " Ср. расход ",
    " Вариация ",   " Сумма кв. ", " СКО ",       " Мин. расход ", " Макс. расход ", "",          " Ск. RS ",
    " Сигн. ",      " Гр. ",      " Пред. % ",   " ТР ",        " Поток",      "Гр. св.",       " У.В.",
    " F/I",         " Код мод.",  "R",           " СА ",        "ФЛК",         " Кол. имп.",
};
