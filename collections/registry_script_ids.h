// Resource ids of the registry scripts, one per class and one for the ProgIDs of both; shared
// by the resource script and the code.
#pragma once

#define IDR_ZRSTRINGMAP 101
#define IDR_ZRSTRINGLIST 102
#define IDR_ZRCOLLECTIONS_PROGIDS 103
