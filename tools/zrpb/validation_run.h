// The parent's side of a validation: the modules go to validation workers (a process of the
// tool each, "zrpb validate-worker") that the tool watches. A module that crashes its worker,
// ends its process or takes longer than the time limit fails with that reason, put on the check
// it was in, and a new worker takes the modules after it.
#pragma once

#include "tools/zrpb/validation_report.h"

#include "kit/platform.h"

#include <vector>

namespace zrpb {

struct ValidationRequest {
    std::vector<kit::WString> modules; // full paths
    int level = 5;
    double timeoutSeconds = 30; // for each module
    unsigned seed = 1;
};

// One report per module, in the request's order.
std::vector<ModuleValidation> ValidateInWorkers(const ValidationRequest &request);

} // namespace zrpb
