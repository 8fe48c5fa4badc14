// Resource ids of the registry scripts, one per class; shared by the resource script and the code.
#pragma once

#define IDR_ZRSTRINGMAP 101
#define IDR_ZRSTRINGLIST 102
