#include "platform_facts.h"

const bool kStaClientsUseProxies = true;
const bool kTypeLibrariesExist = true;
