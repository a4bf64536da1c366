' The run monitors: the monitor file's lines split at "," into the first sheet.
Function Monitor(DataFile As String)
  SplitIntoSheet(ThisComponent, DataFile)
  ThisComponent.setModified(False)
End Function
