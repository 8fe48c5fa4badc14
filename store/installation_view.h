// How the store sees a bulk installation of this process. The installation scope of install/
// starts and ends installations and collects their commits and removals, which reach the file
// together; while one runs it lends the store this view of itself. The store asks nothing else
// of install/ and never names it.
#pragma once

#include "store/catalogue_operation.h"

class IInstallationView {
public:
    // Takes operation (a replacement or a removal of a plugin key) into the installation's
    // collection, which applies it to what this process reads at once and writes it with the
    // others. S_FALSE when the installation ended meanwhile and took nothing: the caller then
    // writes the operation itself.
    virtual HRESULT Collect(const CCatalogueOperation &operation) = 0;
    // Applies what is collected and not yet written, in the order it was collected, to a tree
    // that the store takes from the file at path.
    virtual void ApplyCollected(const kit::WString &path, CXmlRegistry &root) = 0;
    // Whether ApplyCollected would change anything for path now.
    virtual bool HasCollected(const kit::WString &path) noexcept = 0;

protected:
    ~IInstallationView() = default;
};

// Set by the installation scope while an installation runs, null otherwise. The view lives as
// long as the module.
void SetInstallationView(IInstallationView *view) noexcept;
IInstallationView *RunningInstallation() noexcept;
