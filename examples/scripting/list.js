// Lists the plugins of the categories given on the command line with every table, in the
// layout of "zrpb show":  cscript //nologo list.js {CATEGORY-GUID} ...
var service = new ActiveXObject("ZRPluginBase.Registration");

// Rows of cells, each column as wide as its widest cell plus two blanks; no blanks at the end.
function columns(rows) {
    var widths = [], text = "", r, c;
    for (r = 0; r < rows.length; r++)
        for (c = 0; c < rows[r].length; c++)
            if (widths[c] === undefined || rows[r][c].length > widths[c]) widths[c] = rows[r][c].length;
    for (r = 0; r < rows.length; r++) {
        var line = "";
        for (c = 0; c < rows[r].length; c++) {
            line += rows[r][c];
            if (c + 1 < rows[r].length) line += new Array(widths[c] - rows[r][c].length + 3).join(" ");
        }
        text += line.replace(/ +$/, "") + "\n";
    }
    return text;
}

// A table of the description (visible names, descriptions, properties): keys in their order.
function table(title, map) {
    if (map.Count == 0) return title + " (none)\n";
    var rows = [];
    for (var keys = new Enumerator(map); !keys.atEnd(); keys.moveNext()) {
        var key = keys.item();
        rows.push(["  " + key, map.Item(key)]);
    }
    return title + "\n" + columns(rows);
}

function describe(plugin) {
    var order = plugin.GetSortOrder();
    var text = columns([
        ["Plugin", plugin.GetPluginClsidStr()],
        ["Category", plugin.GetCategoryStr()],
        ["Company", plugin.GetCompany()],
        ["Product", plugin.GetProduct()],
        ["Copyright", plugin.GetCopyright()],
        ["Version", plugin.GetVersion()],
        ["Sort order", order == 2147483647 ? "-" : String(order)]
    ]);
    text += table("Visible names", plugin.GetVisibleNames());
    text += table("Descriptions", plugin.GetDescriptions());
    text += table("Properties", plugin.GetProperties());
    var interfaces = plugin.GetInterfaces();
    text += interfaces.Count == 0 ? "Interfaces (none)\n" : "Interfaces\n";
    for (var i = 0; i < interfaces.Count; i++) text += "  " + interfaces.Item(i) + "\n";
    return text;
}

for (var a = 0; a < WScript.Arguments.length; a++) {
    var plugins = service.EnumeratePluginsStr(WScript.Arguments(a));
    while (plugins.MoveNext()) WScript.Echo(describe(plugins.GetCurrent()));
}
