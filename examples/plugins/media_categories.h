// The identifiers of the example media framework: its plugin categories and the plugins of
// this folder. The framework interfaces they implement, with their IIDs, come from
// ../media/MediaFramework.idl. A host lists the plugins of a category through
// ZRPBRegistration and creates them by their CLSIDs.
#pragma once

#include <MediaFramework.h>
#include <zrpb/guid.h>

namespace media {

// Categories.
inline constexpr GUID CATID_Decoders = zrpb::MakeGuid("{E25F4F17-BCE0-4940-9921-C9FA6D458ED7}");
inline constexpr GUID CATID_Renderers = zrpb::MakeGuid("{E3A01046-7F5F-4F0F-8DBD-371655B273A7}");

// Plugins.
inline constexpr CLSID CLSID_WavDecoder = zrpb::MakeGuid("{FBE76C38-ACC3-4906-838A-3BE11CCC2117}");
inline constexpr CLSID CLSID_Mp3Decoder = zrpb::MakeGuid("{63CF042E-F56A-4F9E-8538-DFC3ED229ED3}");
inline constexpr CLSID CLSID_VideoRenderer = zrpb::MakeGuid("{F86AB3A4-5D2B-44EA-9C6D-51E82C37683F}");

// The framework interfaces, by the names of this namespace too.
inline const IID &IID_IMediaDecoder = ::IID_IMediaDecoder;
inline const IID &IID_IMediaRenderer = ::IID_IMediaRenderer;
inline const IID &IID_IMediaSeeking = ::IID_IMediaSeeking;

} // namespace media
