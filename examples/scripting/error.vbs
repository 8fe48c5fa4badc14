' Shows the text of a failure: a category that is not a GUID.
'   cscript //nologo error.vbs
Option Explicit
Dim service
Set service = CreateObject("ZRPluginBase.Registration")
On Error Resume Next
service.EnumeratePluginsStr "not a GUID"
If Err.Number <> 0 Then WScript.Echo "0x" & Hex(Err.Number) & " " & Err.Description
