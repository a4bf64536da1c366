' Test macros: what the program passes and gets back through Run.

Function Probe(a, b, c, d, e)
  Probe = TypeName(a) & "," & TypeName(b) & "," & TypeName(c) & "," & TypeName(d) & "," & TypeName(e) & "," & c + d
End Function

Function MakeBook(n)
  Dim doc As Object
  Dim props(0) As New com.sun.star.beans.PropertyValue
  props(0).Name = "Hidden"
  props(0).Value = True
  doc = StarDesktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, props())
  doc.Sheets.getByIndex(0).getCellByPosition(0, 0).setValue(n)
  MakeBook = Array(doc, Array(1, "two", 3.5))
End Function

Sub Fill(text As String)
  ThisComponent.Sheets.getByName("Data").getCellByPosition(0, 4).setString(text)
End Sub

' Leaves a file beside the document (its name and ".load"): the trace of a macro bound to the load event.
Sub MarkLoaded(Optional event)
  Dim n As Integer
  n = FreeFile
  Open ConvertFromURL(ThisComponent.getURL()) & ".load" For Output As #n
  Print #n, "load"
  Close #n
End Sub
