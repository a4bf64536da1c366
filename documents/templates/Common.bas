' What the templates' macros share: the data file's records (a protocol journal in code page 1251, one record a
' line, its values separated by ","), the devices in it, new workbooks and the sheets of a device's results.

' The non-empty lines of a text file in code page 1251.
Function ReadLines(path As String)
  Dim sfa As Object, tis As Object, lines() As String, n As Long, s As String
  sfa = CreateUnoService("com.sun.star.ucb.SimpleFileAccess")
  tis = CreateUnoService("com.sun.star.io.TextInputStream")
  tis.setInputStream(sfa.openFileRead(ConvertToURL(path)))
  tis.setEncoding("windows-1251")
  n = -1
  Do While Not tis.isEOF()
    s = tis.readLine()
    If Len(Trim(s)) > 0 Then
      n = n + 1
      ReDim Preserve lines(n)
      lines(n) = s
    End If
  Loop
  tis.closeInput()
  ReadLines = lines
End Function

' The records: each an array of the line's values.
Function ReadRecords(path As String)
  Dim lines, recs(), i As Long
  lines = ReadLines(path)
  If UBound(lines) < 0 Then
    ReadRecords = Array()
    Exit Function
  End If
  ReDim recs(UBound(lines))
  For i = 0 To UBound(lines)
    recs(i) = Split(lines(i), ",")
  Next i
  ReadRecords = recs
End Function

' A record's value, "" where the line is short.
Function Part(rec, i As Integer) As String
  If i <= UBound(rec) Then Part = rec(i) Else Part = ""
End Function

' A device is its name, serial number and channel.
Function DeviceKey(rec) As String
  DeviceKey = Part(rec, 2) & Chr(9) & Part(rec, 3) & Chr(9) & Part(rec, 5)
End Function

' The devices of the records in the order they first appear.
Function DeviceKeys(recs)
  Dim keys(), n As Long, i As Long, j As Long, k As String, found As Boolean
  n = -1
  For i = 0 To UBound(recs)
    k = DeviceKey(recs(i))
    found = False
    For j = 0 To n
      If keys(j) = k Then found = True
    Next j
    If Not found Then
      n = n + 1
      ReDim Preserve keys(n)
      keys(n) = k
    End If
  Next i
  If n < 0 Then DeviceKeys = Array() Else DeviceKeys = keys
End Function

' A new workbook of the office, hidden until the program shows it.
Function NewBook() As Object
  Dim props(0) As New com.sun.star.beans.PropertyValue
  props(0).Name = "Hidden"
  props(0).Value = True
  NewBook = StarDesktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, props())
End Function

' A name part with the characters a sheet name may not hold made "_".
Function SheetSafe(s As String) As String
  Dim ch As String, i As Integer, r As String, bad As String
  bad = "[]*?:/\" & Chr(39)
  r = ""
  For i = 1 To Len(s)
    ch = Mid(s, i, 1)
    If InStr(bad, ch) > 0 Then ch = "_"
    r = r & ch
  Next i
  SheetSafe = r
End Function

' A sheet name of the device that the office takes and that the workbook does not have yet: the model and the
' serial number. A sheet name holds 31 characters, and 3 are kept for the number that tells two alike apart, so a
' long name gives up the end of the model: the serial number is what tells two meters of one model apart, and the
' documents of the PDF output are named after their sheets. Only a serial number longer than the whole name is cut.
Function SheetName(doc As Object, rec) As String
  Const kLongest = 28
  Dim model As String, serial As String, stem As String, whole As String, room As Integer, n As Integer
  model = SheetSafe(Trim(Part(rec, 2)))
  serial = SheetSafe(Trim(Part(rec, 3)))
  If serial = "" Then
    stem = Left(model, kLongest)
  ElseIf Len(serial) >= kLongest - 1 Or model = "" Then
    stem = Left(serial, kLongest)
  Else
    room = kLongest - 1 - Len(serial)
    stem = Trim(Left(model, room)) & " " & serial
  End If
  stem = Trim(stem)
  If stem = "" Then stem = "Прибор"
  whole = stem
  n = 1
  Do While doc.Sheets.hasByName(whole)
    n = n + 1
    whole = stem & " " & n
  Loop
  SheetName = whole
End Function

' The allowances of "TypePnt": model names and errors in %.
Function Allowances(doc As Object)
  Dim sh As Object, r As Long, names(), limits(), n As Long
  n = -1
  If doc.Sheets.hasByName("TypePnt") Then
    sh = doc.Sheets.getByName("TypePnt")
    r = 1
    Do While sh.getCellByPosition(0, r).getString() <> ""
      n = n + 1
      ReDim Preserve names(n)
      ReDim Preserve limits(n)
      names(n) = sh.getCellByPosition(0, r).getString()
      limits(n) = sh.getCellByPosition(1, r).getValue()
      r = r + 1
    Loop
  End If
  If n < 0 Then
    Allowances = Array(Array(), Array())
  Else
    Allowances = Array(names, limits)
  End If
End Function

' The allowance of a model, -1 when "TypePnt" does not list it.
Function AllowanceOf(limits, model As String) As Double
  Dim i As Long
  AllowanceOf = -1
  For i = 0 To UBound(limits(0))
    If limits(0)(i) = model Then AllowanceOf = limits(1)(i)
  Next i
End Function

' Today as "dd.mm.yyyy".
Function Today() As String
  Today = Right("0" & Day(Now()), 2) & "." & Right("0" & Month(Now()), 2) & "." & Year(Now())
End Function

Function UnitName(FlowUnit As Integer) As String
  Select Case FlowUnit
    Case 1: UnitName = "м3/час"
    Case 2: UnitName = "м3/с"
    Case 3: UnitName = "л/с"
    Case Else: UnitName = "л/мин"
  End Select
End Function

' Litres per second in the flow unit.
Function FlowIn(litres As Double, seconds As Double, FlowUnit As Integer) As Double
  Dim ls As Double
  If seconds <= 0 Then
    FlowIn = 0
    Exit Function
  End If
  ls = litres / seconds
  Select Case FlowUnit
    Case 1: FlowIn = ls * 3.6
    Case 2: FlowIn = ls / 1000
    Case 3: FlowIn = ls
    Case Else: FlowIn = ls * 60
  End Select
End Function

' A record's error in %.
Function ErrorOf(rec) As Double
  Dim ref As Double
  ref = Val(Part(rec, 11))
  If ref = 0 Then ErrorOf = 0 Else ErrorOf = (Val(Part(rec, 12)) - ref) / ref * 100
End Function

Sub PutText(sh As Object, row As Long, col As Long, s As String)
  sh.getCellByPosition(col - 1, row - 1).setString(s)
End Sub

Sub PutNumber(sh As Object, row As Long, col As Long, x As Double)
  sh.getCellByPosition(col - 1, row - 1).setValue(x)
End Sub

' The key of a number format in the workbook, added when it has none yet. The codes are read the same on every
' system: in the English form, with "." before the decimals.
Function FormatKey(doc As Object, code As String) As Long
  Dim formats As Object, loc As New com.sun.star.lang.Locale, key As Long
  loc.Language = "en"
  loc.Country = "US"
  formats = doc.getNumberFormats()
  key = formats.queryKey(code, loc, False)
  If key = -1 Then key = formats.addNew(code, loc)
  FormatKey = key
End Function

' The decimals of a column of results, rows first to last (from 1), as the results window shows them.
Sub FormatColumn(doc As Object, sh As Object, col As Long, first As Long, last As Long, code As String)
  If last < first Then Exit Sub
  sh.getCellRangeByPosition(col - 1, first - 1, col - 1, last - 1).NumberFormat = FormatKey(doc, code)
End Sub

' The verdicts of WriteDevice.
Function NotAssessed() As Integer
  NotAssessed = -1
End Function

' A device's results on its sheet: the head (checker, date, the kind of verification with its year above), a row
' per record, the reference when it is shown and the verdict. Flows print with 3 decimals and errors with 2, as the
' results window shows them; the volumes with 3. Every column of the results is as wide as its widest heading or
' figure, so that no heading runs into the next. Gives 1 when every record is within the model's allowance, 0 when one is beyond it, and
' NotAssessed() when "TypePnt" gives the model no allowance: such a meter is never passed as good.
Function WriteDevice(doc As Object, sh As Object, recs, key As String, verifier As String, FlowUnit As Integer, _
                     TmplShow As Long, limits) As Integer
  Dim i As Long, r As Long, rec, first As Boolean, allow As Double, e As Double, good As Integer, ref As String
  Dim c As Long, col As Object
  good = 1
  first = True
  PutText(sh, 6, 1, "Дата")
  PutText(sh, 6, 2, "Расход, " & UnitName(FlowUnit))
  PutText(sh, 6, 3, "Эталон, л")
  PutText(sh, 6, 4, "Прибор, л")
  PutText(sh, 6, 5, "Погрешность, %")
  PutText(sh, 6, 6, "Допуск, %")
  r = 7
  For i = 0 To UBound(recs)
    rec = recs(i)
    If DeviceKey(rec) = key Then
      If first Then
        ref = Part(rec, 15)
        first = False
      End If
      e = ErrorOf(rec)
      allow = AllowanceOf(limits, Part(rec, 2))
      PutText(sh, r, 1, Part(rec, 0))
      PutNumber(sh, r, 2, FlowIn(Val(Part(rec, 11)), Val(Part(rec, 10)), FlowUnit))
      PutNumber(sh, r, 3, Val(Part(rec, 11)))
      PutNumber(sh, r, 4, Val(Part(rec, 12)))
      PutNumber(sh, r, 5, e)
      If allow >= 0 Then
        PutNumber(sh, r, 6, allow)
        If Abs(e) > allow And good <> NotAssessed() Then good = 0
      Else
        PutText(sh, r, 6, "не задан")
        sh.getCellByPosition(5, r - 1).HoriJustify = com.sun.star.table.CellHoriJustify.RIGHT
        good = NotAssessed()
      End If
      r = r + 1
    End If
  Next i
  FormatColumn(doc, sh, 2, 7, r - 1, "0.000")
  FormatColumn(doc, sh, 3, 7, r - 1, "0.000")
  FormatColumn(doc, sh, 4, 7, r - 1, "0.000")
  FormatColumn(doc, sh, 5, 7, r - 1, "0.00")
  FormatColumn(doc, sh, 6, 7, r - 1, "0.00")
  ' The columns fit the results, their headings and the titles of column A; the longer texts of the head and the
  ' foot, written after, run on over the empty cells to their right.
  PutText(sh, 1, 1, "Поверитель")
  PutText(sh, 2, 1, "Дата")
  If Not first Then PutText(sh, 5, 1, "Прибор")
  If TmplShow = 1 Then PutText(sh, r + 1, 1, "Эталон")
  PutText(sh, r + 2, 1, "Заключение")
  For c = 0 To 5
    col = sh.getColumns().getByIndex(c)
    col.OptimalWidth = True
    col.Width = col.Width + 120  ' a little room between a column's text and the next one's
  Next c
  PutText(sh, 1, 2, verifier)
  PutText(sh, 2, 2, Today())
  PutNumber(sh, 3, 7, Year(Now()))
  PutText(sh, 4, 2, "Вид поверки")
  PutText(sh, 4, 7, "Первичная")
  If Not first Then
    rec = FirstRecord(recs, key)
    PutText(sh, 5, 2, Part(rec, 2) & " № " & Part(rec, 3))
  End If
  If TmplShow = 1 Then PutText(sh, r + 1, 2, ref)
  Select Case good
    Case 1: PutText(sh, r + 2, 2, "Годен")
    Case 0: PutText(sh, r + 2, 2, "Брак")
    Case Else: PutText(sh, r + 2, 2, "Не оценен: допуск модели не задан")
  End Select
  WriteDevice = good
End Function

' The first record of a device.
Function FirstRecord(recs, key As String)
  Dim i As Long
  For i = 0 To UBound(recs)
    If DeviceKey(recs(i)) = key Then
      FirstRecord = recs(i)
      Exit Function
    End If
  Next i
  FirstRecord = Array()
End Function

' The lines of a text file split at "," into the first sheet of a workbook.
Sub SplitIntoSheet(doc As Object, path As String)
  Dim lines, parts, sh As Object, i As Long, j As Long
  lines = ReadLines(path)
  sh = doc.Sheets.getByIndex(0)
  For i = 0 To UBound(lines)
    parts = Split(lines(i), ",")
    For j = 0 To UBound(parts)
      sh.getCellByPosition(j, i).setString(parts(j))
    Next j
  Next i
End Sub
