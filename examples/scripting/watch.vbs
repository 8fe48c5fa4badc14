' Lists the plugins of a category, then waits for each change of the catalogue and lists them
' again, as a host that stays up would:  cscript //nologo watch.vbs {CATEGORY-GUID} [CHANGES]
Option Explicit
Dim category, changes, service, catalogue, stamp, seen
category = WScript.Arguments(0)
changes = 1
If WScript.Arguments.Count > 1 Then changes = CLng(WScript.Arguments(1))
Set service = CreateObject("ZRPluginBase.Registration")
Set catalogue = CreateObject("ZRPluginBase.Catalogue")

Sub List()
    Dim plugins, plugin
    Set plugins = service.EnumeratePluginsStr(category)
    Do While plugins.MoveNext()
        Set plugin = plugins.GetCurrent()
        WScript.Echo plugin.GetPluginClsidStr() & "  " & plugin.GetVisibleName("EN")
    Loop
End Sub

' The stamp is taken before the listing: a change made while it runs is not missed.
stamp = catalogue.GetChangeStamp()
List
seen = 0
Do While seen < changes
    ' Waits at most ten seconds at a time; False means nothing changed meanwhile.
    If catalogue.WaitForChange(stamp, 10000) Then
        stamp = catalogue.GetChangeStamp()
        WScript.Echo "changed"
        List
        seen = seen + 1
    End If
Loop
