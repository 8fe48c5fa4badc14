// Shows the text of a failure: a category that is not a GUID.
//   cscript //nologo error.js
var service = new ActiveXObject("ZRPluginBase.Registration");
try {
    service.EnumeratePluginsStr("not a GUID");
} catch (e) {
    WScript.Echo("0x" + (e.number < 0 ? e.number + 0x100000000 : e.number).toString(16).toUpperCase() + " " +
                 e.description);
}
