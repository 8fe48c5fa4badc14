// CComCoClass: what makes a class creatable through the class table: its CLSID, how its
// instances are made (aggregation refused) and what its class object is.
#pragma once

#include "kit/class_factory.h"
#include "kit/com_object.h"

template <class T, const CLSID *pclsid>
class CComCoClass {
public:
    using CreatorClass =
        CComCreator2<CComCreator<CComObject<T>>, CComFailCreator<CLASS_E_NOAGGREGATION>>;
    using ClassFactoryCreatorClass = CComCreator<CComObjectCached<CComClassFactory>>;

    static const CLSID &GetObjectCLSID() noexcept { return *pclsid; }
};
