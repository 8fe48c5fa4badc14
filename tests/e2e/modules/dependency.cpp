// The dependency of e2e_dependent, built twice under one file name: the real one, which the
// module finds beside itself, answers S_OK; the planted one, which the test puts in the
// working folder and on PATH, answers E_ACCESSDENIED, so a module that loaded it fails.
#include "kit/platform.h"

extern "C" HRESULT E2eDependencyAnswer() { return E2E_DEPENDENCY_ANSWER; }
