' The ADC codes: the file's lines split at "," into the first sheet.
Function CodeADC(DataFile As String)
  SplitIntoSheet(ThisComponent, DataFile)
  ThisComponent.setModified(False)
End Function
