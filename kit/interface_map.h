// Interface maps: each class lists, in a table, the interfaces it answers and how to reach
// each one from the object. The identifiers are the generated IID_ constants, so the same
// table works on both builds.
//
//     static kit::InterfaceTable InterfaceTable()
//     {
//         static const kit::InterfaceEntry entries[] = {
//             kit::Serve<CInfo, IZRPBPluginInfo>(IID_IZRPBPluginInfo),  // also answers IUnknown
//             kit::Serve<CInfo, IZRPBPluginInfo>(IID_IDispatch),
//             kit::ServeIf<CInfo, IZRPBPluginRegistration, &CInfo::IsWritable>(IID_IZRPBPluginRegistration),
//         };
//         return entries;
//     }
//
// The first entry answers IUnknown, so it fixes the object's identity; it must not be
// conditional. An entry may name any IID that the reached interface can serve: an IDispatch
// through a dual interface, or a base interface through its derived one.
#pragma once

#include "kit/platform.h"

#include <span>

class CComObjectRootBase;

namespace kit {

struct InterfaceEntry {
    const IID *iid;
    // The interface pointer within the object, or null when the object refuses it now.
    void *(*reach)(CComObjectRootBase *object);
};

using InterfaceTable = std::span<const InterfaceEntry>;

namespace detail {

template <class Class, class Interface>
void *Reach(CComObjectRootBase *object)
{
    return static_cast<Interface *>(static_cast<Class *>(object));
}

template <class Class, class Interface, bool (Class::*Allowed)() const>
void *ReachIf(CComObjectRootBase *object)
{
    Class *self = static_cast<Class *>(object);
    return (self->*Allowed)() ? static_cast<Interface *>(self) : nullptr;
}

} // namespace detail

// iid is answered with the object's Interface part.
template <class Class, class Interface>
constexpr InterfaceEntry Serve(const IID &iid) noexcept
{
    return {&iid, &detail::Reach<Class, Interface>};
}

// As Serve, but only while the object's Allowed() says so; otherwise iid is unknown.
template <class Class, class Interface, bool (Class::*Allowed)() const>
constexpr InterfaceEntry ServeIf(const IID &iid) noexcept
{
    return {&iid, &detail::ReachIf<Class, Interface, Allowed>};
}

// QueryInterface over a table: E_POINTER for a null out pointer; otherwise the out pointer is
// always written, with an added reference on success and null on E_NOINTERFACE.
HRESULT QueryThroughTable(CComObjectRootBase *object, InterfaceTable table, REFIID iid, void **out) noexcept;

// The object's identity: its first entry, as IUnknown, with no reference added.
IUnknown *IdentityOf(CComObjectRootBase *object, InterfaceTable table) noexcept;

} // namespace kit
