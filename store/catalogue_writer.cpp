#include "store/catalogue_writer.h"

#include "kit/com_boundary.h"
#include "store/commit_queue.h"
#include "store/installation_view.h"
#include "store/registry_location.h"
#include "store/registry_store.h"
#include "store/writer_lock.h"

#include <optional>

namespace {

constexpr size_t kPluginKeyLevels = 2;

// The plugin key at path as this process sees it now, copied for a collected description to
// change. The file is not read again for it: the reader that loaded the description has just
// read it, and the collected replacement takes the whole key's place in the file as it is when
// the change is written.
CXmlRegistry SeenPluginKey(const kit::WString &path, const KeyPath &key)
{
    CXmlRegistry copy;
    VisitCatalogue(path, [&](const CXmlRegistry &catalogue) { copy = CCatalogueOperation::CopyOfPluginKey(catalogue, key); });
    return copy;
}

bool SeesPluginKey(const kit::WString &path, const KeyPath &key)
{
    bool seen = false;
    VisitCatalogue(path, [&](const CXmlRegistry &catalogue) {
        CXmlRegistry category, plugin;
        seen = catalogue.FindKey(key[0], category) == S_OK && category.FindKey(key[1], plugin) == S_OK;
    });
    return seen;
}

// The operation as an installation collects it, with the result the caller gets once it is.
HRESULT CollectedForm(const kit::WString &path, const CCatalogueOperation &operation,
                      std::optional<CCatalogueOperation> &collected, HRESULT &result)
{
    if (operation.IsRemoval()) {
        result = SeesPluginKey(path, operation.Path()) ? S_OK : S_FALSE;
        collected = operation;
        return S_OK;
    }
    CXmlRegistry key = SeenPluginKey(path, operation.Path());
    ZRPB_RETURN_IF_FAILED(result = operation.Describing()(key));
    if (!key.Element()) return E_HANDLE;
    boost::shared_ptr<const TiXmlElement> copy(key.Element()->Clone()->ToElement());
    collected = CCatalogueOperation::Replace(operation.Path(), std::move(copy));
    return S_OK;
}

} // namespace

HRESULT CommitOperation(const CCatalogueOperation &operation)
{
    const kit::WString path = GetRegistryPath();
    IInstallationView *installation = RunningInstallation();
    if (!installation || operation.Path().size() != kPluginKeyLevels) return CommitInGroup(path, operation);
    std::optional<CCatalogueOperation> collected;
    HRESULT result = S_OK;
    ZRPB_RETURN_IF_FAILED(CollectedForm(path, operation, collected, result));
    const HRESULT taken = installation->Collect(*collected);
    if (FAILED(taken)) return taken;
    // The installation ended between the reading and now: written as outside one.
    if (taken == S_FALSE) ZRPB_RETURN_IF_FAILED(CommitInGroup(path, *collected));
    return result;
}

namespace {

// One attempt of WriteOperations.
HRESULT TryWriteOperations(const kit::WString &path, const std::vector<CCatalogueOperation> &operations, bool collected)
{
    // While an installation runs the file is read into the cache, as every access then reads it.
    CXmlRegistry root = OpenRegistry(path, collected || RunningInstallation() != nullptr, KEY_ALL_ACCESS);
    // A file that is there but could not be read is no empty catalogue.
    ZRPB_RETURN_IF_FAILED(root.LoadStatus());
    HRESULT result = S_OK;
    if (!collected) {
        for (const CCatalogueOperation &operation : operations) {
            result = operation.Apply(root);
            if (FAILED(result)) {
                // An operation that stopped half-way is not written.
                root.DiscardChanges();
                return result;
            }
        }
    } else {
        root.GetDocument()->MarkModified();
    }
    ZRPB_RETURN_IF_FAILED(root.Save());
    return result;
}

// As in the group writer: a lost lock or a file changed under the writer means another writer
// wrote; the operations are applied again to what it wrote.
constexpr int kWriteAttempts = 16;

} // namespace

HRESULT WriteOperations(const kit::WString &path, const std::vector<CCatalogueOperation> &operations, bool collected)
{
    return kit::ComBoundary([&]() -> HRESULT {
        for (int attempt = 1;; ++attempt) {
            const HRESULT hr = TryWriteOperations(path, operations, collected);
            if (hr != CCatalogueWriterLock::LockLost() || attempt == kWriteAttempts) return hr;
            kit::ClearErrorDetail();
        }
    });
}
