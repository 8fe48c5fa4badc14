// Allocation failures on purpose: the test program replaces operator new and interposes
// malloc, calloc, realloc and compat's SysAllocString* and CoTaskMemAlloc/Realloc, so that
// the k-th allocation of one kind made by the armed thread fails (operator new throws
// std::bad_alloc, the others return null). Other threads and disarmed times allocate as usual.
#pragma once

namespace faults {

enum class Kind { New, Malloc, SysAllocString, CoTaskMemAlloc };

const char *KindName(Kind kind);

// The calling thread's k-th allocation of kind from now on fails (k counts from 1).
void Arm(Kind kind, unsigned long k);
// Stops failing; whether the armed failure happened.
bool Disarm();

// While it lives, the thread's allocations neither count nor fail: for what the test itself
// allocates in the middle of an operation (its arguments).
class Paused {
public:
    Paused();
    Paused(const Paused &) = delete;
    Paused &operator=(const Paused &) = delete;
    ~Paused();

private:
    bool m_wasArmed;
};

} // namespace faults
