#include "store/installation_flag.h"

std::atomic<LONG> g_installationInProgress{0};
