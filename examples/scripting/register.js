// Registers an example plugin in a category, reads it back and removes it again:
//   cscript //nologo register.js {CATEGORY-GUID}
var plugin = "{3B0D6C1E-8F1A-4E55-9C3D-2A7B5E9F0C41}";
var category = WScript.Arguments(0);
var service = new ActiveXObject("ZRPluginBase.Registration");

var registration = service.CreatePluginRegistrationStr(plugin, category);
registration.SetCompany("Example Scripting Works");
registration.SetProduct("Scripted plugin");
registration.SetCopyright("(c) Example Scripting Works");
registration.SetVersion("1.0");
registration.SetVisibleName("en", "Scripted plugin");
registration.SetDescription("en", "Registered by a script");
registration.SetProperty("SortOrder", "5");
registration.AddInterfaceStr("{00000000-0000-0000-C000-000000000046}");
registration.Commit();
WScript.Echo("registered " + plugin);

for (var plugins = service.EnumeratePluginsStr(category); plugins.MoveNext();) {
    var info = plugins.GetCurrent();
    if (info.GetPluginClsidStr() == plugin)
        WScript.Echo("found " + info.GetVisibleName("EN") + ", sort order " + info.GetSortOrder());
}

service.RemovePluginRegistrationStr(plugin, category);
WScript.Echo("removed " + plugin);
