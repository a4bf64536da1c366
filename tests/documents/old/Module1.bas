' An outdated report template: its report macro takes one parameter less than the program passes.
Function ReportN_Prt(DataFile As String, Verifier As String, FlowUnit As Integer, TmplShow As Long)
End Function
