' The macros of the reports, protocols, stickers and the register journal, called by the documents window with the
' data file (a protocol journal) and the window's choices.

' The report: a new workbook whose first sheet lists the result sheets from A1 on, a row each and nothing else
' around them (sheet, the file name of its document, 1 good, 0 when a record's error exceeds its model's allowance
' or when the model has none: a meter not assessed is never printed as good unless the operator ticks it; then the
' sheet's verdict, -1 for a meter not assessed, so that the check list never calls it rejected), then a sheet per
' device.
Function ReportN_Prt(DataFile As String, Verifier As String, FlowUnit As Integer, TmplShow As Long, _
                     TemplateDir As String)
  Dim recs, keys, limits, doc As Object, table As Object, sh As Object, name As String, d As Long, good As Integer
  Dim verdict As Integer
  limits = Allowances(ThisComponent)
  recs = ReadRecords(DataFile)
  keys = DeviceKeys(recs)
  doc = NewBook()
  table = doc.Sheets.getByIndex(0)
  table.Name = "Результаты"
  For d = 0 To UBound(keys)
    name = SheetName(doc, FirstRecord(recs, keys(d)))
    doc.Sheets.insertNewByName(name, doc.Sheets.getCount())
    sh = doc.Sheets.getByName(name)
    verdict = WriteDevice(doc, sh, recs, keys(d), Verifier, FlowUnit, TmplShow, limits)
    If verdict = 1 Then good = 1 Else good = 0
    PutText(table, d + 1, 1, name)
    PutText(table, d + 1, 2, name)
    PutNumber(table, d + 1, 3, good)
    PutNumber(table, d + 1, 4, verdict)
  Next d
  doc.setModified(False)
End Function

' The protocols: a new workbook of a sheet per device.
Function Protocol_Split(DataFile As String, FlowUnit As Integer, TmplShow As Long)
  Dim recs, keys, limits, doc As Object, sh As Object, name As String, d As Long
  limits = Allowances(ThisComponent)
  recs = ReadRecords(DataFile)
  keys = DeviceKeys(recs)
  doc = NewBook()
  For d = 0 To UBound(keys)
    name = SheetName(doc, FirstRecord(recs, keys(d)))
    If d = 0 Then
      doc.Sheets.getByIndex(0).Name = name
    Else
      doc.Sheets.insertNewByName(name, doc.Sheets.getCount())
    End If
    sh = doc.Sheets.getByName(name)
    WriteDevice(doc, sh, recs, keys(d), "", FlowUnit, TmplShow, limits)
  Next d
  doc.setModified(False)
End Function

' The stickers: a new workbook with a row per device (name, serial number, date of its first record, its largest
' error in % with 2 decimals, as the report and the protocols print errors).
Function Resum_Prt(DataFile As String)
  Dim recs, keys, doc As Object, sh As Object, rec, d As Long, i As Long, worst As Double
  recs = ReadRecords(DataFile)
  keys = DeviceKeys(recs)
  doc = NewBook()
  sh = doc.Sheets.getByIndex(0)
  sh.Name = "Наклейки"
  For d = 0 To UBound(keys)
    rec = FirstRecord(recs, keys(d))
    worst = 0
    For i = 0 To UBound(recs)
      If DeviceKey(recs(i)) = keys(d) Then
        If Abs(ErrorOf(recs(i))) > Abs(worst) Then worst = ErrorOf(recs(i))
      End If
    Next i
    PutText(sh, d + 1, 1, Part(rec, 2))
    PutText(sh, d + 1, 2, Part(rec, 3))
    PutText(sh, d + 1, 3, Part(rec, 0))
    PutNumber(sh, d + 1, 4, worst)
  Next d
  FormatColumn(doc, sh, 4, 1, UBound(keys) + 1, "0.00")
  doc.setModified(False)
End Function

' The register journal: opens the journal workbook, appends a row per device to its first sheet (date, name, serial
' number, modification, operator) with a fill, and gives the workbook and the first new row of each sheet.
Function Jurnal(DataFile As String, JournalFile As String)
  Dim recs, keys, doc As Object, sh As Object, cur As Object, rec, first As Long, d As Long, r As Long, c As Integer
  Dim props(0) As New com.sun.star.beans.PropertyValue
  recs = ReadRecords(DataFile)
  keys = DeviceKeys(recs)
  props(0).Name = "Hidden"
  props(0).Value = True
  doc = StarDesktop.loadComponentFromURL(ConvertToURL(JournalFile), "_blank", 0, props())
  sh = doc.Sheets.getByIndex(0)
  cur = sh.createCursor()
  cur.gotoEndOfUsedArea(False)
  first = cur.getRangeAddress().EndRow + 2
  If first = 2 And sh.getCellByPosition(0, 0).getString() = "" Then first = 1
  For d = 0 To UBound(keys)
    rec = FirstRecord(recs, keys(d))
    r = first + d
    PutText(sh, r, 1, Part(rec, 0))
    PutText(sh, r, 2, Part(rec, 2))
    PutText(sh, r, 3, Part(rec, 3))
    PutText(sh, r, 4, Part(rec, 14))
    PutText(sh, r, 5, Part(rec, 13))
    For c = 0 To 4
      sh.getCellByPosition(c, r - 1).CellBackColor = RGB(255, 255, 160)
    Next c
  Next d
  If UBound(keys) < 0 Then first = 0
  Jurnal = Array(doc, Array(0, first))
End Function
