/*
 * Decides which code makes a section: a replaceable factory kept in one variable shared by all
 * editors, or the built-in choice by section index while that variable is empty.
 */
#include "gui/editor/SectionFactory.h"

#include <new>

#include "gui/editor/ADView.h"
#include "gui/editor/ConfView.h"
#include "gui/editor/DAView.h"
#include "gui/matrix/MatView.h"
#include "gui/monitor/MonView.h"
#include "gui/monitor/RtPreView.h"

namespace {

SectionFactory& Installed() {
  // Created at the first call, so it exists even when another file's static initialisation
  // installs a factory.
  static SectionFactory factory;
  return factory;
}

}  // namespace

CEditorSection* MakeDefaultSection(int section, CFrame* frame, CVstEditor* editor) {
  // Null means an unknown index or, through the nothrow new below, no memory.
  if (section < 0 || section >= SEC_COUNT) return nullptr;
  if (section == SEC_AD) return new (std::nothrow) CADView(frame, editor);
  if (section == SEC_DA) return new (std::nothrow) CDAView(frame, editor);
  if (section == SEC_CONFIG) return new (std::nothrow) CConfView(frame, editor);
  if (section == SEC_MONITOR) return new (std::nothrow) CMonView(frame, editor);
  if (section == SEC_MATRIX) return new (std::nothrow) CMatView(frame, editor);
  if (section == SEC_PRESETS) return new (std::nothrow) CRtPreView(frame, editor);
  return nullptr;
}

SectionFactory SetSectionFactory(SectionFactory factory) {
  // The moved-from function is in an unspecified state until the next line assigns it.
  SectionFactory old = std::move(Installed());
  Installed() = std::move(factory);
  return old;
}

CEditorSection* MakeSection(int section, CFrame* frame, CVstEditor* editor) {
  const SectionFactory& factory = Installed();
  return factory ? factory(section, frame, editor) : MakeDefaultSection(section, frame, editor);
}
