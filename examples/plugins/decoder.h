// The decoder object both decoder plugins serve: it names its formats, decodes a count of
// bytes into frames of a fixed size, and keeps a position for seeking. Free of any thread
// affinity ("Both"): the position is read and written whole.
#pragma once

#include "media_categories.h"

#include <zrpb/server.h>

#include <atomic>

namespace media {

struct DecoderFormat {
    const OLECHAR *formats; // file extensions, separated by spaces
    LONG bytesPerFrame;
};

class Decoder : public zrpb::Object<zrpb::Implements<IMediaDecoder, IID_IMediaDecoder>,
                                    zrpb::Implements<IMediaSeeking, IID_IMediaSeeking>> {
public:
    Decoder(zrpb::ServerCount &server, const DecoderFormat &format) noexcept : Object(server), m_format(format) {}

    STDMETHODIMP GetFormats(BSTR *formats) override
    {
        if (!formats) return E_POINTER;
        *formats = SysAllocString(m_format.formats);
        return *formats ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP Decode(LONG bytes, LONG *frames) override
    {
        if (!frames) return E_POINTER;
        *frames = 0;
        if (bytes < 0) return E_INVALIDARG;
        *frames = bytes / m_format.bytesPerFrame;
        return S_OK;
    }
    STDMETHODIMP SetPosition(LONGLONG position) override
    {
        if (position < 0) return E_INVALIDARG;
        m_position = position;
        return S_OK;
    }
    STDMETHODIMP GetPosition(LONGLONG *position) override
    {
        if (!position) return E_POINTER;
        *position = m_position;
        return S_OK;
    }

private:
    DecoderFormat m_format;
    std::atomic<LONGLONG> m_position{0};
};

} // namespace media
