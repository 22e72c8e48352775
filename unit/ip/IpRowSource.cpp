/*
 * Fills one row source from the constant catalogue tables and hands the same object to every
 * caller, so a row builder gets groups, descriptors and the two model-specific sync lists from one
 * place.
 */
#include "IpRowSource.h"

#include "IpParamCatalogue.h"
#include "ParamGroupTable.h"

#include <iterator>

const SIpRowSource& NetworkRowSource() {
  // Built on first use, after the catalogue's texts exist.
  static const SIpRowSource source = [] {
    SIpRowSource s;
    s.groups.reserve(kParamGroupCount);
    for (const SParamGroup& g : ParamGroupTable) s.groups.push_back({g.id, g.networkCode});
    s.findParam = [](u32 paramId, SIpRowSource::SParam* out) {
      SIpParamDescRef ref;
      if (!FindIpParamDesc(paramId, &ref)) return false;
      out->desc = ref.desc;
      out->rowClass = ref.rowClass;
      out->hasInfo = ref.hasInfo ? 1 : 0;
      return true;
    };
    // The source only points at the catalogue's list arrays; no text is copied.
    s.syncSourceListSelva = SyncSourceListSelva;
    s.syncSourceListSelvaCount = static_cast<u32>(std::size(SyncSourceListSelva));
    s.syncSourceListNew = SyncSourceListNew;
    s.syncSourceListNewCount = static_cast<u32>(std::size(SyncSourceListNew));
    return s;
  }();
  return source;
}
