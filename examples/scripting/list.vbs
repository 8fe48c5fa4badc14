' Lists the plugins of the categories given on the command line with every table, in the
' layout of "zrpb show":  cscript //nologo list.vbs {CATEGORY-GUID} ...
Option Explicit

' Rows of cells, each column as wide as its widest cell plus two blanks; no blanks at the end.
' (Arrays are declared plain and sized with ReDim: Wine's VBScript fails on "Dim a()" in a function.)
Function Columns(rows)
    Dim widths, r, c, line, text
    ReDim widths(UBound(rows(0)))
    For Each r In rows
        For c = 0 To UBound(r)
            If Len(r(c)) > widths(c) Then widths(c) = Len(r(c))
        Next
    Next
    text = ""
    For Each r In rows
        line = ""
        For c = 0 To UBound(r)
            line = line & r(c)
            If c < UBound(r) Then line = line & Space(widths(c) - Len(r(c)) + 2)
        Next
        text = text & RTrim(line) & vbLf
    Next
    Columns = text
End Function

' A table of the description (visible names, descriptions, properties): keys in their order.
Function Table(title, map)
    Dim rows, key, i
    If map.Count = 0 Then
        Table = title & " (none)" & vbLf
        Exit Function
    End If
    ReDim rows(map.Count - 1)
    i = 0
    For Each key In map
        rows(i) = Array("  " & key, map(key))
        i = i + 1
    Next
    Table = title & vbLf & Columns(rows)
End Function

Function Describe(plugin)
    Dim order, text, interfaces, iid
    order = plugin.GetSortOrder()
    If order = 2147483647 Then order = "-" Else order = CStr(order)
    text = Columns(Array( _
        Array("Plugin", plugin.GetPluginClsidStr()), _
        Array("Category", plugin.GetCategoryStr()), _
        Array("Company", plugin.GetCompany()), _
        Array("Product", plugin.GetProduct()), _
        Array("Copyright", plugin.GetCopyright()), _
        Array("Version", plugin.GetVersion()), _
        Array("Sort order", order)))
    text = text & Table("Visible names", plugin.GetVisibleNames())
    text = text & Table("Descriptions", plugin.GetDescriptions())
    text = text & Table("Properties", plugin.GetProperties())
    Set interfaces = plugin.GetInterfaces()
    If interfaces.Count = 0 Then text = text & "Interfaces (none)" & vbLf Else text = text & "Interfaces" & vbLf
    For Each iid In interfaces
        text = text & "  " & iid & vbLf
    Next
    Describe = text
End Function

Dim service, i, plugins
Set service = CreateObject("ZRPluginBase.Registration")
' By position: Wine's script host cannot enumerate its arguments with For Each.
For i = 0 To WScript.Arguments.Count - 1
    Set plugins = service.EnumeratePluginsStr(WScript.Arguments(i))
    Do While plugins.MoveNext()
        WScript.Echo Describe(plugins.GetCurrent())
    Loop
Next
