#include "error_texts/error_codes.h"

// The texts are published as they stand, spelling included: callers may compare them.
const ErrorDescriptionRow g_errorDescriptionTable[7] = {
    {ZR_E_ELEMENT_NOT_FOUND, OLESTR("ZR: Element was not found.")},
    {ZR_E_ELEMENT_EXISTS, OLESTR("ZR: Specified element does already exist.")},
    {ZR_E_CANNOT_SEEK, OLESTR("ZR: Cannot seek in stream!")},
    {ZR_E_TIMED_OUT, OLESTR("ZR: Operation timed out.")},
    {ZR_E_CONTAINER_EMPTY, OLESTR("ZR: Container is empty, so no item can be fetched.")},
    {ZR_E_OUT_OF_RANGE, OLESTR("ZR: The value is out of range.")},
    {ZR_E_CATASTROPHIC, OLESTR("ZR: Catastraphic Failure - you better reboot your computer ;)")},
};
