' The sheet's own procedure.

Sub CorCode()
  ThisComponent.Sheets.getByName("TypePnt").getCellByPosition(1, 0).setString("corrected")
End Sub
