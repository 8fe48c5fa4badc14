// The identifiers of the example media framework: its plugin categories, the plugins of this
// folder, and the framework interfaces they implement. A host lists the plugins of a category
// through ZRPBRegistration and creates them by their CLSIDs.
#pragma once

#include <zrpb/guid.h>

namespace media {

// Categories.
inline constexpr GUID CATID_Decoders = zrpb::MakeGuid("{E25F4F17-BCE0-4940-9921-C9FA6D458ED7}");
inline constexpr GUID CATID_Renderers = zrpb::MakeGuid("{E3A01046-7F5F-4F0F-8DBD-371655B273A7}");

// Plugins.
inline constexpr CLSID CLSID_WavDecoder = zrpb::MakeGuid("{FBE76C38-ACC3-4906-838A-3BE11CCC2117}");
inline constexpr CLSID CLSID_Mp3Decoder = zrpb::MakeGuid("{63CF042E-F56A-4F9E-8538-DFC3ED229ED3}");
inline constexpr CLSID CLSID_VideoRenderer = zrpb::MakeGuid("{F86AB3A4-5D2B-44EA-9C6D-51E82C37683F}");

// Framework interfaces.
inline constexpr IID IID_IMediaDecoder = zrpb::MakeGuid("{E52D88F2-B0B4-4F6B-AEB3-14B9377ABD0B}");
inline constexpr IID IID_IMediaRenderer = zrpb::MakeGuid("{9BD86335-6DED-41A9-94D3-817117EEED88}");
inline constexpr IID IID_IMediaSeeking = zrpb::MakeGuid("{ED05FEE3-FD1F-40DF-8C94-4D0EDEF19B7C}");

} // namespace media
