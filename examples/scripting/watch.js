// Lists the plugins of a category, then waits for each change of the catalogue and lists them
// again, as a host that stays up would:  cscript //nologo watch.js {CATEGORY-GUID} [CHANGES]
var category = WScript.Arguments(0);
var changes = WScript.Arguments.length > 1 ? parseInt(WScript.Arguments(1), 10) : 1;
var service = new ActiveXObject("ZRPluginBase.Registration");
var catalogue = new ActiveXObject("ZRPluginBase.Catalogue");

function list() {
    var plugins = service.EnumeratePluginsStr(category);
    while (plugins.MoveNext()) {
        var plugin = plugins.GetCurrent();
        WScript.Echo(plugin.GetPluginClsidStr() + "  " + plugin.GetVisibleName("EN"));
    }
}

// The stamp is taken before the listing: a change made while it runs is not missed.
var stamp = catalogue.GetChangeStamp();
list();
for (var seen = 0; seen < changes; ) {
    // Waits at most ten seconds at a time; false means nothing changed meanwhile.
    if (!catalogue.WaitForChange(stamp, 10000)) continue;
    stamp = catalogue.GetChangeStamp();
    WScript.Echo("changed");
    list();
    seen++;
}
