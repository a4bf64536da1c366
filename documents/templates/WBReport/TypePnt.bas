' The procedure of the sheet "TypePnt" (models and their allowances): sorts the models by name and stores the
' template.
Sub CorCode()
  Dim sh As Object, names(), limits(), n As Long, i As Long, j As Long, t
  sh = ThisComponent.Sheets.getByName("TypePnt")
  n = -1
  Do While sh.getCellByPosition(0, n + 2).getString() <> ""
    n = n + 1
    ReDim Preserve names(n)
    ReDim Preserve limits(n)
    names(n) = sh.getCellByPosition(0, n + 1).getString()
    limits(n) = sh.getCellByPosition(1, n + 1).getValue()
  Loop
  For i = 0 To n - 1
    For j = 0 To n - 1 - i
      If StrComp(names(j), names(j + 1), 0) > 0 Then
        t = names(j): names(j) = names(j + 1): names(j + 1) = t
        t = limits(j): limits(j) = limits(j + 1): limits(j + 1) = t
      End If
    Next j
  Next i
  For i = 0 To n
    sh.getCellByPosition(0, i + 1).setString(names(i))
    sh.getCellByPosition(1, i + 1).setValue(limits(i))
  Next i
  ThisComponent.store()
End Sub
