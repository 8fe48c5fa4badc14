#include "platform_facts.h"

// The posix platform has no apartments to marshal between and no type libraries.
const bool kStaClientsUseProxies = false;
const bool kTypeLibrariesExist = false;
