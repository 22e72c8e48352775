// One monitor's strip in the monitor section.

#include "gui/monitor/MonStrip.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "IKvGroups.h"
#include "IKvGrpCallback.h"
#include "IKvParCallback.h"
#include "IKvParams.h"
#include "IKvProfMan.h"
#include "IPpmCntl.h"
#include "gui/editor/ConverterRules.h"
#include "gui/editor/UnitMan.h"
#include "gui/editor/VstEditor.h"
#include "gui/monitor/MonCommon.h"
#include "gui/monitor/MonView.h"
#include "gui/toolkit/FaderTaper.h"

using namespace monview;

namespace {

// Indexes into m_rows. kRowIds below lists the parameter ids in the same order, and Build fills
// m_rows by that index, so a new entry needs its place in both.
enum : unsigned { R_LEVEL, R_DIM, R_MUTE, R_REF, R_SHOWMIX, R_DELAY, R_DELAYON };
constexpr u32 kRowIds[7] = {CMonStrip::kSpeakerLevel,  CMonStrip::kDimSpeakers,   CMonStrip::kMuteSpeakers,
                            CMonStrip::kReferenceLock, CMonStrip::kShowSourceMix, CMonStrip::kDelayTime,
                            CMonStrip::kDelayEnable};
// Positions in the member table that Initialize fills. CollectViews keeps this order for the views
// above the panels, so moving an entry also changes what is drawn on top.
enum : unsigned {
  M_FADER,
  M_HEADER,
  M_SOURCESTRIPS,
  M_SOURCES,
  M_MODE,
  M_OUTPUTS,
  M_FOLD,
  M_SPEAKERS,
  M_LEVEL,
  M_DELAY,
  M_PANE,
  M_COUNT
};
// FillSpeakers labels the speakers of this format by number, as it does not take their names from
// the layout table.
constexpr int kMultiFormatId = 0x80;
constexpr double kHeaderHeight = 22;

// A missing group and an index past its end both give null, so callers test just one pointer.
SElement* ElementAt(SGroup* g, unsigned i) {
  return g && i < g->count ? &g->elements[i] : nullptr;
}

// Drops the strip's reference and clears the field, which makes a second release harmless and lets
// Initialize see that the group must be made again.
template <class T>
void Release(T*& p) {
  if (p) p->forget();
  p = nullptr;
}

}  // namespace

// Decides how o outputs and f fold-downs share the column under the delay knob. If both fit they
// stand above each other in single columns: 4 and 5 make 9, which fits. Otherwise the fold-downs
// are folded into two columns below the outputs, or moved beside them.
SMonGridLayout MonGridLayout(unsigned o, unsigned f) {
  SMonGridLayout l;
  const unsigned c = o > 1 ? 9 : 10;
  if (o + f <= c) {
    l.outputsPerColumn = o;
    l.foldPerColumn = f;
    return l;
  }
  // The overflow passes the check above, so r is at least 1. With 6 outputs and 5 fold-downs r is
  // (11 + 1 - 1) / 9 = 1: the fold-downs take 3 rows in two columns and leave 6 rows for the
  // outputs. With 12 and 8 it is 19 / 9 = 2, and the grids go side by side with 9 and 8 rows.
  const unsigned r = (o + f + (f % 2 == 1 ? 1 : 0) - (o % 2 == 0 ? 1 : 0)) / c;
  if (r == 1) {
    const unsigned half = (f + 1) / 2;
    l.foldPerColumn = half;
    // The comparison keeps the unsigned difference from wrapping when the fold-downs need all the
    // rows. Without outputs the result is 0, which Build raises to 1 before it makes the grid.
    l.outputsPerColumn = std::min(c > half ? c - half : 1u, o);
  } else {
    l.sideBySide = true;
    l.outputsPerColumn = std::min(c, o);
    l.foldPerColumn = std::min(f, 12u);
  }
  return l;
}

CMonStrip::CMonStrip(CFrame* frame, CVstEditor* editor, CMonView* section)
    : CViewGroup(frame), m_editor(editor), m_section(section) {}

CMonStrip::~CMonStrip() {
  // The pending request calls back into this strip, so it is cancelled before the views go.
  m_rebuild.Cancel();
  RemoveAll();
}

// While a rebuild is pending the request holds a reference of its own, so a count of 2 means that
// the caller is the last other owner. The views are then taken down at once instead of when the
// request runs. RemoveAll comes before the pointers are cleared, since it may still need the
// frame.
void CMonStrip::forget() {
  if (m_rebuild.IsPending() && getNbReference() == 2) {
    m_rebuild.Cancel();
    RemoveAll();
    m_editor = nullptr;
    m_section = nullptr;
    m_frame = nullptr;
  }
  CViewGroup::forget();
}

IKvParams* CMonStrip::Params() const {
  return MonitorParams(m_editor);
}

IKvGroups* CMonStrip::Groups() const {
  // The namespace must be written out: inside the class the plain name finds this member and would
  // call itself.
  return monview::Groups(m_editor);
}

// Checks that the group is a monitor's outputs group, makes the member groups that do not exist
// yet, finds the monitor's other groups and builds the strip for the selected speaker set. A false
// return means that a manager, model or unit is missing or that the group has another type.
bool CMonStrip::Initialize(int outputsGroupId) {
  m_outputsGroup = outputsGroupId;
  if (!m_editor || !m_frame) return false;
  m_unit = m_editor->FindProfileUnit();
  IKvParams* params = Params();
  IKvGroups* groups = Groups();
  if (!m_unit || !params || !groups) return false;
  SGroup* g = groups->GetGroup(outputsGroupId, nullptr);
  if (!g || g->type != GT_OUTPUTS) return false;
  // This number ties the monitor together: it is the key of its parameter rows in Build and the
  // mark by which its sources and fold-down groups are found.
  m_number = static_cast<unsigned>(g->number);

  if (!m_faderStrip) m_faderStrip = new CKvStrip(m_frame);
  if (!m_header) {
    m_header = new CSimpleHeader(CRect(0, 0, 0, 0), m_frame, m_editor);
    m_header->SetBackSize(CRect(0, 0, 0, kHeaderHeight));
  }
  if (!m_sourceStrips) m_sourceStrips = new CKvStripArr(m_frame);
  for (CButArr** grid :
       {&m_sourcesGrid, &m_modeGrid, &m_outputsGrid, &m_foldGrid, &m_speakerGrid, &m_levelGrid})
    if (!*grid) *grid = new CButArr(m_frame);
  if (!m_delayKnob) m_delayKnob = new CKvKnobView(m_frame);
  if (!m_pane) m_pane = new CSpkEq(m_frame, m_editor, this);

  CViewGroup* order[M_COUNT] = {m_faderStrip, m_header,      m_sourceStrips, m_sourcesGrid,
                                m_modeGrid,   m_outputsGrid, m_foldGrid,     m_speakerGrid,
                                m_levelGrid,  m_delayKnob,   m_pane};
  ClearMembers();
  // The offsets are placeholders, as Build sets the real ones once it has measured the grids. The
  // order of the calls is the order of the M_ positions.
  for (CViewGroup* member : order) AddGroup(member, CPoint(0, 0), true, true);

  const int active = ActiveSpeakerSet();
  // Sources and fold-down groups belong to this monitor when they carry its number. If several of
  // one type do, the last in the list is used.
  int count = 0;
  SGroup* list = groups->GetGroupList(&count);
  for (int i = 0; list && i < count; ++i) {
    if (list[i].number != g->number) continue;
    if (list[i].type == GT_SOURCES) m_sourcesGroup = list[i].id;
    if (list[i].type == GT_FOLD_DOWN) m_foldGroup = list[i].id;
  }
  SGroup* set = active >= 0 ? groups->GetGroup(active, nullptr) : nullptr;
  Build(set ? set->count : 0);
  // The meters come after Build, because SetupMeters includes the sources only if Build has made
  // source strips.
  SetupMeters(active);
  return true;
}

int CMonStrip::ActiveSpeakerSet() const {
  IKvGroups* groups = Groups();
  SGroup* g = groups ? groups->GetGroup(m_outputsGroup, nullptr) : nullptr;
  return g ? SelectedSet(*g) : -1;
}

// Walks the monitor's elements and returns the group id of the one that is switched on, or -1 if
// none is. The last one wins: with references 12, 15 and 18, of which 15 and 18 are on, the result
// is 18. Elements whose rows are not ready are passed over.
int CMonStrip::SelectedSet(const SGroup& monitor) const {
  IKvParams* params = Params();
  if (!params) return -1;
  int active = -1;
  for (u32 i = 0; i < monitor.count; ++i) {
    const SElement& e = monitor.elements[i];
    float v = 0;
    if (e.rowsReady && ReadRow(params, e.rowActive, &v) && v > 0.5f) active = static_cast<int>(e.ref);
  }
  return active;
}

// An id of 0 or less, such as the -1 for no selected set, gives an empty name without asking the
// model.
std::string CMonStrip::GroupName(int groupId) const {
  IKvGroups* groups = Groups();
  SGroup* g = groups && groupId > 0 ? groups->GetGroup(groupId, nullptr) : nullptr;
  return g ? WideToUtf8Lenient(g->name) : std::string();
}

// Tells how many meters a source needs. An input set has one per element. A monitor used as a
// source has as many as its selected speaker set, so a monitor switched to a set of 6 gives 6 and
// one with no set selected gives 0.
unsigned CMonStrip::SourceChannels(IKvGroups* groups, const SGroup& source) const {
  if (source.type == GT_INPUT_SET) return source.count;
  if (source.type != GT_OUTPUTS) return 0;
  const int active = SelectedSet(source);
  SGroup* set = active > 0 ? groups->GetGroup(active, nullptr) : nullptr;
  return set ? set->count : 0;
}

CBitmap* CMonStrip::SelectorBitmap() {
  return monview::SelectorBitmap(m_editor, m_frame);
}

// Lays the whole strip out from left to right and fills it with the unit's values. Three widths
// build up on the way: A for the sources, e for the column of delay knob, outputs and fold-downs,
// and B for the whole body. Each block is created, measured and only then used to place the next,
// so the order of the blocks matters. It runs from Initialize and from RequestRebuild, and works
// on the same member groups each time.
void CMonStrip::Build(unsigned meterCount) {
  IKvParams* params = Params();
  IKvGroups* groups = Groups();
  if (!m_faderStrip || !m_editor || !m_sourcesGrid || !m_modeGrid || !params || !groups) return;
  ++m_builds;
  CKvBitmaps& skin = *m_editor;
  const CColor label = LabelColour(m_editor);
  CRect hr;
  // The header's height shifts everything in the body down.
  const double H = m_header && m_header->GetSize(hr) ? hr.getHeight() : 0;
  // The old views leave the frame before the groups replace them. The calls at the end bring the
  // new ones back.
  RemoveFromFrame(false, 0);

  // The monitor's parameter rows (a row the unit lacks stays unset) and its sources.
  for (unsigned i = 0; i < 7; ++i)
    if (!FindRow(params, kRowIds[i], m_number, &m_rows[i])) m_rows[i] = ~0u;
  SGroup* sources = m_sourcesGroup > 0 ? groups->GetGroup(m_sourcesGroup, nullptr) : nullptr;
  const unsigned nSources = sources ? sources->count : 0;

  // The sources grid, under the header at the left.
  CBitmap* selector = SelectorBitmap();
  m_sourcesGrid->CreateUniform(CPoint(0, 0), 2, nSources, 10, 0x2000, selector, this, true);
  SetGroupOffset(m_sourcesGrid, CPoint(3, H + 3));
  CRect sg;
  m_sourcesGrid->GetSize(sg);

  // A strip per source right of the grid, only while the monitor shows its sources' mix; A is the
  // width of the grid and the strips.
  float showMix = 0;
  ReadRow(params, m_rows[R_SHOWMIX], &showMix);
  const unsigned nStrips = showMix >= 0.5f ? nSources : 0;
  // Called with 0 strips as well, as this is what removes the strips of an earlier build.
  SetupSourceStrips(nStrips);
  SetGroupOffset(m_sourceStrips, CPoint(sg.getWidth() + 6, H));
  m_sourcesGrid->SetTitle("Sources");
  m_sourcesGrid->SetBackColour(skin.ColPanel);
  double A = sg.getWidth();
  if (nStrips > 0) {
    CRect ss;
    m_sourceStrips->GetSize(ss);
    A += ss.getWidth() + 3;
  }

  // The mode grid at the body's bottom, in the height the sources grid leaves.
  m_modeGrid->CreateUniform(CPoint(0, 0), 2, 3, 2, 0x2800, skin.BmpBtn36x20, this, false);
  CRect mg;
  m_modeGrid->GetSize(mg);
  // The 9 stands for three gaps of 3: above the sources, between the grids and below the mode
  // grid. With a body of 300 and a sources grid of 200 the mode grid gets 91, unless its natural
  // height is larger.
  const double modeHeight = std::max(mg.getHeight(), kBodyHeight - sg.getHeight() - 9);
  mg.bottom = mg.top + modeHeight;
  m_modeGrid->SetBackSize(mg);
  SetGroupOffset(m_modeGrid, CPoint(3, H + kBodyHeight - modeHeight - 3));

  // The delay knob opens the column right of the sources; e is that column's width.
  m_delayKnob->Create(CPoint(0, 0), this, kDelayKnobTag, skin.BmpTile20, skin.BmpTile20, nullptr, 74,
                      skin.BmpBtn17x14);
  m_delayKnob->SetTags(kDelayKnobTag);
  m_delayKnob->SetColours(skin.ColPanel, ColLight230, kBlackCColor);
  m_delayKnob->SetTitle("Delay");
  SetGroupOffset(m_delayKnob, CPoint(A + 6, H + 3));
  CRect dk;
  m_delayKnob->GetSize(dk);
  double e = dk.getWidth() + 3;
  const double D = dk.getHeight() + 3;

  // The outputs grid under the knob; the fold-down grid beside it or at the body's bottom, as the
  // counts allow.
  SGroup* outputs = groups->GetGroup(m_outputsGroup, nullptr);
  SGroup* folds = m_foldGroup > 0 ? groups->GetGroup(m_foldGroup, nullptr) : nullptr;
  const unsigned o = outputs ? outputs->count : 0, f = folds ? folds->count : 0;
  const SMonGridLayout layout = MonGridLayout(o, f);
  // The limit of 1 covers a monitor without outputs, for which the layout gives 0 per column.
  m_outputsGrid->CreateUniform(CPoint(0, 0), 2, o, std::max(layout.outputsPerColumn, 1u), 0x3000, selector,
                               this, true);
  m_outputsGrid->SetTitle("Outputs");
  m_outputsGrid->SetBackColour(skin.ColPanel);
  SetGroupOffset(m_outputsGrid, CPoint(A + 6, H + D + 3));
  CRect og;
  m_outputsGrid->GetSize(og);
  // From two outputs on, the outputs grid sets the column's width in place of the knob. With fewer
  // the knob's width stands.
  if (o >= 2) e = og.getWidth() + 3;
  m_foldGrid->CreateUniform(CPoint(0, 0), 2, f, std::max(layout.foldPerColumn, 1u), 0x4000, selector, this,
                            true);
  m_foldGrid->SetTitle("Fold down");
  m_foldGrid->SetBackColour(skin.ColPanel);
  CRect fg;
  m_foldGrid->GetSize(fg);
  // Side by side the fold-downs widen the column, otherwise they share its width. With e at 76 and
  // a fold-down grid 70 wide, the first case gives 76 + 73 = 149 and the second the larger of 76
  // and 73, which is 76.
  if (layout.sideBySide) {
    SetGroupOffset(m_foldGrid, CPoint(A + 6 + e, H + 3));
    e += fg.getWidth() + 3;
  } else {
    SetGroupOffset(m_foldGrid, CPoint(A + 6, H + kBodyHeight - fg.getHeight() - 3));
    e = std::max(e, fg.getWidth() + 3);
  }

  // The level buttons right of that column.
  const std::vector<CBitmap*> levelFaces{skin.BmpBtn30x15Yellow.get(), skin.BmpBtn30x15Red.get(),
                                         skin.BmpBtn30x15Green.get(), skin.BmpBtn34x15.get()};
  m_levelGrid->CreateFromVector(CPoint(0, 0), 2, 2, 0x6000, levelFaces, this, false);
  m_levelGrid->SetBackColour(skin.ColPanel);
  SetGroupOffset(m_levelGrid, CPoint(A + 6 + e, H + 3));

  // A button per speaker of the active set, right of the fader's cap.
  const int active = ActiveSpeakerSet();
  SGroup* set = active > 0 ? groups->GetGroup(active, nullptr) : nullptr;
  // m_shownRefs keeps the references as last shown, so that OnGroupChanged can tell a real change
  // from a mere rename. Slot 0 is for the sources, 1 for the outputs, 2 for the fold-downs and 3
  // for these speakers.
  m_shownRefs[3].clear();
  for (u32 j = 0; set && j < set->count; ++j) m_shownRefs[3].push_back(set->elements[j].ref);
  const double capWidth = skin.BmpGainCap ? skin.BmpGainCap->getWidth() : 0;
  m_speakerGrid->CreateUniform(CPoint(0, 0), 1, set ? set->count : 0, 3, 0x5000, skin.BmpBtn34x15, this,
                               false);
  m_speakerGrid->SetBackColour(skin.ColPanel);
  SetGroupOffset(m_speakerGrid, CPoint(A + e + capWidth + 18 + 2 + 6 + 3, H + 41));
  SGroupMember* speakerEntry = nullptr;
  for (unsigned i = 0; i < m_memberCount; ++i)
    if (m_members[i].group == m_speakerGrid) speakerEntry = &m_members[i];
  // Without a selected set the speaker grid has no buttons and is hidden altogether.
  if (speakerEntry) speakerEntry->shown = set != nullptr;

  // The body's width: the columns and the meters, and past the speaker grid at least.
  const double meterWidth = skin.BmpMeterDim ? skin.BmpMeterDim->getWidth() : 0;
  // The 76 covers the fader area with its first meter, and each further meter adds its width. With
  // A = 80, e = 77, six meters and a meter width of 8, B is 80 + 76 + 77 + 5 * 8 = 273.
  double B = A + 76 + e;
  if (meterCount > 1) B += (meterCount - 1) * meterWidth;
  if (set) {
    CRect sp;
    m_speakerGrid->GetSize(sp);
    const SGroupMember* m = speakerEntry;
    if (m) B = std::max(B, m->offsetX + sp.getWidth() + 3);
  }

  // The speaker EQ pane, right of the body.
  if (m_pane) {
    CRect pr;
    // The pane is built before it is measured, and its width is added to B only when both succeed.
    // Otherwise the contents of an earlier build are removed, so a closed pane takes no room.
    if (m_paneShown && m_pane->Build(CPoint(0, 0), active) && m_pane->GetSize(pr)) {
      SetGroupOffset(m_pane, CPoint(B, H));
      B += pr.getWidth();
    } else {
      m_pane->RemoveAll();
    }
  }

  // The fader strip under the header, its fader right of the column of outputs.
  SetupFader(active, meterCount, B);
  SetGroupOffset(m_faderStrip, CPoint(0, H));
  const CPoint faderAt(A + 6 + e, 41);
  m_faderStrip->SetFaderOffset(faderAt, false, CPoint(0, 0));
  SetGroupOffset(m_faderStrip, CPoint(0, H));

  // The controls show the unit's values.
  FillSources();
  FillMode();
  FillDelay();
  FillSelectors(m_outputsGrid, m_outputsGroup);
  // With a single output there is nothing to switch to, so its button is dimmed after
  // FillSelectors has given it its name and state.
  if (o < 2)
    for (unsigned j = 0; j < o; ++j) SetButtonAvailable(m_outputsGrid, j, false);
  FillSelectors(m_foldGrid, m_foldGroup);
  FillSpeakers(active);
  FillLevel();
  m_outputsGrid->SetItemStyle(-1, kNormalFontSmaller, 0, 0, skin.ColText);
  m_foldGrid->SetItemStyle(-1, kNormalFontSmaller, 0, 0, skin.ColText);
  (void)label;

  // The header: the monitor's name as a title the user can edit, as wide as the body.
  if (m_header) {
    m_header->SetMargin(0);
    // The tag leads an edited title to RenameGroup in valueChanged. The edit is a counted
    // reference and is given back after use.
    if (CKvTextEdit* title = m_header->GetTitleEdit()) {
      title->setTag(kMonitorNameTag);
      title->setListener(this);
      title->forget();
    }
    m_header->SetTitle(GroupName(m_outputsGroup).c_str());
    m_header->SetTitleShown(true);
    m_header->Build(m_unit, false);
    m_header->SetBackSize(CRect(0, 0, B, kHeaderHeight));
    SetGroupOffset(m_header, CPoint(0, 0));
  }

  // Level and speaker grids reach down to the name edit's bottom.
  if (CKvTextEdit* name = m_faderStrip->GetNameEdit(0)) {
    const double bottom = name->getViewSize().bottom;
    for (CButArr* grid : {m_levelGrid, m_speakerGrid}) {
      CRect r;
      if (grid->GetSize(r) && r.bottom < bottom) {
        r.bottom = bottom;
        grid->SetBackSize(r);
      }
    }
  }

  // Back on the frame; the section lays the strips out anew.
  SetOrigin(m_origin);
  SetVisible(m_visible);
  // This comes after the fill methods, because enabling the grids lights all their buttons and the
  // override then dims the unavailable ones again.
  SetMouseEnabled(UnitOnline(m_unit));
  if (m_section) m_section->Arrange(false);
}

// Makes one strip per source and binds its controls to the rows of the source's element. The
// number of meters has to be known before Create, so the sources are walked twice. A source whose
// group cannot be found still gets a strip, but without meters.
void CMonStrip::SetupSourceStrips(unsigned strips) {
  CKvBitmaps& skin = *m_editor;
  IKvParams* params = Params();
  IKvGroups* groups = Groups();
  SGroup* sources = m_sourcesGroup > 0 ? groups->GetGroup(m_sourcesGroup, nullptr) : nullptr;
  std::vector<unsigned> meters;
  for (unsigned j = 0; j < strips; ++j) {
    SElement* e = ElementAt(sources, j);
    SGroup* src = e && e->kind == EK_GROUP ? groups->GetGroup(static_cast<int>(e->ref), nullptr) : nullptr;
    meters.push_back(src ? SourceChannels(groups, *src) : 0);
  }
  m_sourceStrips->RemoveAll();
  m_sourceStrips->Create(CPoint(0, 0), this, kFaderLength, skin.BmpGainCap, strips, meters, skin.BmpMeterLit,
                         skin.BmpMeterDim, skin.BmpBtn17x14, skin.BmpBtn17x14, nullptr);
  // The name and value fields take the skin's edit pairing, as the converter strips' fields do:
  // the theme's text colour is readable only on its own edit face.
  m_sourceStrips->SetColours(skin.ColPanel, skin.ColMid, skin.ColMid, skin.ColAccent, skin.ColText, skin.ColShadow);
  for (unsigned j = 0; j < strips; ++j) {
    SElement* e = ElementAt(sources, j);
    CKvStrip* strip = m_sourceStrips->GetStrip(j);
    // A source without ready rows keeps a bare strip: its controls get no values and no row tags
    // here.
    if (!e || !e->rowsReady || !strip) continue;
    SParamDesc d;
    if (params->GetParamDesc(e->rowLevel, &d) == KV_OK && d.softMax > d.softMin) {
      const float range = d.softMax - d.softMin;
      // The step is again a fraction of the range: with soft limits of -60 and 12 the range is 72,
      // and 0.1 becomes about 0.0014. The scale is divided into ten parts of 7.2.
      strip->SetFader(d.softMin, d.softMax, 0.1f / range, 0, d.softMin, d.softMax, true);
      strip->SetFaderRange(d.softMin, d.softMax);
      strip->SetScale(10, d.softMax, range / 10, false);
    }
    float v = 0;
    if (ReadRow(params, e->rowLevel, &v)) strip->SetValue(v, 0, true);
    strip->RefreshValueText(RowName(params, e->rowLevel).c_str(), RowUnit(params, e->rowLevel).c_str());
    SParamDesc pd;
    if (params->GetParamDesc(e->rowPan, &pd) == KV_OK && pd.softMax > pd.softMin)
      strip->SetAuxRange(pd.softMin, pd.softMax, 0.1f / (pd.softMax - pd.softMin), 0);
    if (ReadRow(params, e->rowPan, &v)) {
      strip->SetAuxValue(v, true);
      strip->SetAuxAvailable(RowApplies(params, e->rowPan, 0));
    }
    if (CButArr* pair = m_sourceStrips->GetPair(j)) {
      float active = 0, solo = 0;
      ReadRow(params, e->rowActive, &active);
      ReadRow(params, e->rowSolo, &solo);
      // The first button of the pair means off, so it shows the opposite of the active row: an
      // active source leaves it dark.
      pair->SetValue(0, active > 0.5f ? 0.0f : 1.0f);
      pair->SetValue(1, solo > 0.5f ? 1.0f : 0.0f);
      const bool offAvailable = RowApplies(params, e->rowActive, active);
      SetButtonAvailable(pair, 0, offAvailable);
      // Solo is offered only when the off button is available as well.
      SetButtonAvailable(pair, 1, offAvailable && RowApplies(params, e->rowSolo, solo));
      for (unsigned b = 0; b < 2; ++b)
        if (CKvButton* button = pair->GetButton(b)) {
          SetTip(button, RowName(params, b == 0 ? e->rowActive : e->rowSolo), "On/Off");
          button->forget();
        }
    }
    // A tag carries the row in its low 24 bits and a flag above them, which is how valueChanged
    // finds the row again. The fader and the off button get the converted flag, because their
    // values differ from what the row stores: a fader position instead of a level, and off instead
    // of active.
    m_sourceStrips->SetTags(
        j, static_cast<int32>(e->rowLevel | kConvertedRowTag), static_cast<int32>(e->rowLevel | kRowTag),
        kSourceNameTag + static_cast<int32>(j), static_cast<int32>(e->rowActive | kConvertedRowTag),
        static_cast<int32>(e->rowSolo | kRowTag), static_cast<int32>(e->rowPan | kRowTag));
  }
}

// Creates the monitor's main fader with one meter per speaker and remembers the count and the set.
// m_meterSet decides later which group an edited name goes to and whose channels are metered.
void CMonStrip::SetupFader(int setId, unsigned meterCount, double width) {
  CKvBitmaps& skin = *m_editor;
  IKvParams* params = Params();
  m_faderStrip->Create(CRect(0, 0, width, kBodyHeight), this, kFaderLength, skin.BmpGainCap, meterCount,
                       skin.BmpMeterLit, skin.BmpMeterDim, nullptr, nullptr, {}, true, nullptr);
  m_meterCount = meterCount;
  m_meterSet = setId;
  // The callback and the tab position are kept in the strip and handed over after each Create, so
  // a rebuild does not lose them.
  if (m_tabCallback) m_faderStrip->SetTabCallback(m_tabCallback);
  m_faderStrip->SetTabPos(kTabGroup, static_cast<unsigned>(m_tabIndex));
  m_faderStrip->SetColours(skin.ColPanel, skin.ColMid, skin.ColMid, skin.ColAccent, skin.ColText, skin.ColShadow);
  m_faderStrip->SetName(0, CConversions::Utf8ToWideLenient(GroupName(setId)));
  const u32 row = m_rows[R_LEVEL];
  SParamDesc d;
  if (params->GetParamDesc(row, &d) == KV_OK && d.softMax > d.softMin) {
    // The fader is set up over the hard limits, then SetFaderRange is given the soft ones. The
    // value follows after the limits, so that it is placed on the new scale.
    m_faderStrip->SetFader(d.min, d.max, d.step / (d.max - d.min), d.defaultValue, d.min, d.max, true);
    m_faderStrip->SetFaderRange(d.softMin, d.softMax);
    m_faderStrip->SetScale(10, d.max, (d.max - d.min) / 10, false);
  }
  float v = 0;
  if (ReadRow(params, row, &v)) m_faderStrip->SetValue(v, 0, true);
  m_faderStrip->RefreshValueText(RowName(params, row).c_str(), RowUnit(params, row).c_str());
}

// Fills the outputs or the fold-down grid: each button stands for the group its element refers to
// and shows that group's name. Any grid other than the outputs grid is recorded in the fold-down
// slot. The references are noted even for elements whose rows are not ready.
void CMonStrip::FillSelectors(CButArr* grid, int groupId) {
  IKvParams* params = Params();
  IKvGroups* groups = Groups();
  SGroup* g = groupId > 0 ? groups->GetGroup(groupId, nullptr) : nullptr;
  std::vector<u32>& shown = m_shownRefs[grid == m_outputsGrid ? 1 : 2];
  shown.clear();
  for (u32 j = 0; g && j < g->count; ++j) shown.push_back(g->elements[j].ref);
  const unsigned n = grid->GetButtonCount();
  for (unsigned j = 0; j < n; ++j) {
    SElement* e = ElementAt(g, j);
    if (!e || !e->rowsReady) {
      SetButtonAvailable(grid, j, false);
      continue;
    }
    // The row tag serves both directions: valueChanged reads the row from it, and FollowElementRow
    // looks the button up by it.
    grid->SetTag(j, static_cast<int32>(e->rowActive | kRowTag));
    float v = 0;
    ReadRow(params, e->rowActive, &v);
    grid->SetValue(j, v > 0.5f ? 1.0f : 0.0f);
    const std::string name = GroupName(static_cast<int>(e->ref));
    grid->SetTitles(j, name.c_str(), name.c_str());
  }
  if (!g || g->count == 0)
    for (unsigned j = 0; j < n; ++j) SetButtonAvailable(grid, j, false);
}

void CMonStrip::FillSources() {
  IKvParams* params = Params();
  IKvGroups* groups = Groups();
  SGroup* sources = m_sourcesGroup > 0 ? groups->GetGroup(m_sourcesGroup, nullptr) : nullptr;
  m_shownRefs[0].clear();
  for (u32 j = 0; sources && j < sources->count; ++j) m_shownRefs[0].push_back(sources->elements[j].ref);
  for (unsigned j = 0; j < m_sourcesGrid->GetButtonCount(); ++j) {
    SElement* e = ElementAt(sources, j);
    if (!e || !e->rowsReady) continue;
    m_sourcesGrid->SetTag(j, static_cast<int32>(e->rowActive | kRowTag));
    float v = 0;
    ReadRow(params, e->rowActive, &v);
    m_sourcesGrid->SetValue(j, v > 0.5f ? 1.0f : 0.0f);
    // RowApplies decides whether the source can be switched at the moment, and an unavailable
    // button still shows its state and name.
    SetButtonAvailable(m_sourcesGrid, j, RowApplies(params, e->rowActive, v));
    const std::string name = GroupName(static_cast<int>(e->ref));
    m_sourcesGrid->SetTitles(j, name.c_str(), name.c_str());
    // Strips exist only while the mix is shown, so the position is checked against their count.
    if (j < m_sourceStrips->GetCount()) m_sourceStrips->SetName(j, Utf8ToWideLenient(name));
  }
  m_sourcesGrid->SetItemStyle(-1, kNormalFontSmaller, 0, 0, m_editor->ColText);
}

void CMonStrip::FillMode() {
  IKvParams* params = Params();
  IKvGroups* groups = Groups();
  SGroup* sources = m_sourcesGroup > 0 ? groups->GetGroup(m_sourcesGroup, nullptr) : nullptr;
  // An option of 48 means that the sources are summed. valueChanged writes 16 for the other mode.
  const bool summed = sources && sources->option == 48;
  u32 summedRow = 0;
  // This row is looked up just for its name in the tooltips. The button's state comes from the
  // group's option.
  const std::string summedName =
      FindRow(params, kSourcesSummed, m_number, &summedRow) ? RowName(params, summedRow) : std::string();
  m_modeGrid->SetTitles(0, "Switch", "Sum");
  m_modeGrid->SetValue(0, summed ? 1.0f : 0.0f);
  m_modeGrid->SetTitles(1, "All", "All");
  // Switching all sources on makes sense only in the summed mode, so the button follows it here
  // and in OnGroupChanged.
  SetButtonAvailable(m_modeGrid, 1, summed);
  m_modeGrid->SetTitles(2, "Exp>>", "Col<<");
  float showMix = 0;
  ReadRow(params, m_rows[R_SHOWMIX], &showMix);
  m_modeGrid->SetValue(2, showMix > 0.5f ? 1.0f : 0.0f);
  const std::pair<std::string, const char*> tips[3] = {
      {summedName, "On/Off"}, {summedName, "Sum all"}, {RowName(params, m_rows[R_SHOWMIX]), "On/Off"}};
  for (unsigned i = 0; i < 3; ++i)
    if (CKvButton* b = m_modeGrid->GetButton(i)) {
      SetTip(b, tips[i].first, tips[i].second);
      b->forget();
    }
  m_modeGrid->SetItemStyle(-1, kNormalFontSmaller, 0, 0, m_editor->ColText);
  m_modeGrid->SetBackColour(m_editor->ColPanel);
}

// Uses the soft limits for the knob's whole range, unlike the main fader. With limits of 0 and 500
// and a step of 1 the knob gets 1 / 500 = 0.002. The limits are set before the value.
void CMonStrip::FillDelay() {
  IKvParams* params = Params();
  const u32 row = m_rows[R_DELAY];
  SParamDesc d;
  if (params->GetParamDesc(row, &d) == KV_OK && d.softMax > d.softMin)
    m_delayKnob->SetRange(d.softMin, d.softMax, d.step / (d.softMax - d.softMin), d.defaultValue, d.softMin,
                          d.softMax, 2);
  float v = 0;
  if (ReadRow(params, row, &v)) m_delayKnob->SetValue(v, 0, true);
  m_delayKnob->RefreshValueText(RowName(params, row).c_str(), RowUnit(params, row).c_str());
  float on = 0;
  ReadRow(params, m_rows[R_DELAYON], &on);
  m_delayKnob->SetButtonStyle(kNormalFontSmaller, 0, 0, m_editor->ColText);
  m_delayKnob->SetLabelStyle(kNormalFontSmall, 0, kBoldFace, LabelColour(m_editor));
  m_delayKnob->SetButtonTitles("En", "En");
  m_delayKnob->SetButtonValue(on > 0.5f);
  SetTip(m_delayKnob->GetButtonView(), RowName(params, m_rows[R_DELAYON]), "On/Off");
}

// Labels the speaker buttons from the format of the set. In the numbered format the third button
// is called 3, otherwise the short and long names of the layout become title and tooltip. Buttons
// past the format's channel count, or without a known format, get a blank title but still work.
void CMonStrip::FillSpeakers(int setId) {
  IKvParams* params = Params();
  IKvGroups* groups = Groups();
  SGroup* set = setId > 0 ? groups->GetGroup(setId, nullptr) : nullptr;
  const GroupFormatDef* format = nullptr;
  int formats = 0;
  SGroupFormat* list = groups->GetFormatList(&formats);
  for (int i = 0; set && list && i < formats; ++i)
    if (list[i].id == set->inFormat) format = &list[i];
  for (unsigned j = 0; j < m_speakerGrid->GetButtonCount(); ++j) {
    SElement* e = ElementAt(set, j);
    if (!e || !e->rowsReady) {
      SetButtonAvailable(m_speakerGrid, j, false);
      continue;
    }
    m_speakerGrid->SetTag(j, static_cast<int32>(e->rowActive | kRowTag));
    float v = 0;
    ReadRow(params, e->rowActive, &v);
    m_speakerGrid->SetValue(j, v > 0.5f ? 1.0f : 0.0f);
    std::string title, tip;
    if (format && format->id == kMultiFormatId) {
      title = tip = std::to_string(j + 1);
    } else if (format && format->layout && static_cast<int>(j) < format->channelCount) {
      title = WideToUtf8Lenient(format->layout[j].shortName);
      tip = WideToUtf8Lenient(format->layout[j].longName);
    }
    m_speakerGrid->SetTitles(j, title.empty() ? " " : title.c_str(), title.empty() ? " " : title.c_str());
    if (CKvButton* b = m_speakerGrid->GetButton(j)) {
      SetTip(b, tip, "On/Off");
      b->forget();
    }
    SetButtonAvailable(m_speakerGrid, j, true);
  }
  m_speakerGrid->SetItemStyle(-1, kNormalFontSmaller, 0, 0, m_editor->ColText);
}

// The first three buttons mirror rows, and a row that cannot be read leaves its button without
// value and tooltip. The fourth has no row: it shows whether the pane is open, which is a state of
// this strip alone.
void CMonStrip::FillLevel() {
  IKvParams* params = Params();
  const char* titles[3] = {"Dim", "Cut", "Ref"};
  const unsigned rows[3] = {R_DIM, R_MUTE, R_REF};
  for (unsigned i = 0; i < 3; ++i) {
    m_levelGrid->SetTitles(i, titles[i], titles[i]);
    float v = 0;
    if (!ReadRow(params, m_rows[rows[i]], &v)) continue;
    m_levelGrid->SetValue(i, v > 0.5f ? 1.0f : 0.0f);
    // While the reference level is on, the fader is locked.
    if (i == 2) m_faderStrip->SetLocked(v > 0.5f);
    if (CKvButton* b = m_levelGrid->GetButton(i)) {
      SetTip(b, RowName(params, m_rows[rows[i]]), "On/Off");
      b->forget();
    }
  }
  m_levelGrid->SetTitles(3, "Eq >>", "Eq <<");
  m_levelGrid->SetValue(3, m_paneShown ? 1.0f : 0.0f);
  SetButtonAvailable(m_levelGrid, 3, true);
  if (CKvButton* b = m_levelGrid->GetButton(3)) {
    SetTip(b, "Equalizer pane", "On/Off");
    b->forget();
  }
  m_levelGrid->SetItemStyle(-1, kNormalFontSmaller, 0, kBoldFace, m_editor->ColText);
}

// Puts the rebuild off until the current event is over, since the control that caused it may be
// one that Build replaces. The selected set is read when the request runs, not when it is made, so
// the latest selection counts. If no set is selected, Build has already stored -1 as the meter set
// and no old set stays metered.
void CMonStrip::RequestRebuild() {
  m_rebuild.Request(this, [this] {
    // Only a strip its section still holds is rebuilt (the request holds one more reference).
    if (getNbReference() < 2 || !m_faderStrip) return;
    const int set = ActiveSpeakerSet();
    IKvGroups* groups = Groups();
    SGroup* g = groups && set > 0 ? groups->GetGroup(set, nullptr) : nullptr;
    Build(g ? g->count : 0);
    SetupMeters(set);
  });
}

// Takes a change of the monitor controls through three stages: the monitor's own rows, then the
// element rows behind the grids and source strips, then the pane. A row handled by the first
// stage, or one that leads to a rebuild, goes no further.
tKvResult CMonStrip::OnParChanged(int event, unsigned row, float value, const std::wstring* text) {
  IKvParams* params = Params();
  IKvGroups* groups = Groups();
  if (!params || !groups) return KV_BAD_ARG;
  // After RemoveAll there is nothing to update, which is not an error.
  if (m_memberCount == 0 || !m_faderStrip) return KV_OK;
  const bool on = value > 0.5f;

  if (row == m_rows[R_LEVEL]) {
    if (event == PE_LIMITS) {
      SParamDesc d;
      if (params->GetParamDesc(row, &d) == KV_OK && d.softMax > d.softMin) {
        // New limits go in before the value below, so that it is shown on the new scale. The test
        // on the hard range keeps the step from a division by zero.
        m_faderStrip->SetFader(d.min, d.max, d.max > d.min ? d.step / (d.max - d.min) : 0, d.defaultValue,
                               d.min, d.max, true);
        m_faderStrip->SetFaderRange(d.softMin, d.softMax);
      }
    }
    // Other events leave the fader where it is and just renew the text, which may carry a changed
    // name or unit.
    if (event == PE_VALUE || event == PE_LIMITS) m_faderStrip->SetValue(value, 0, false);
    m_faderStrip->RefreshValueText(RowName(params, row).c_str(), RowUnit(params, row).c_str());
    return KV_OK;
  }
  if (row == m_rows[R_DELAY]) {
    if (!m_delayKnob) return KV_OK;
    if (event == PE_LIMITS) {
      SParamDesc d;
      if (params->GetParamDesc(row, &d) == KV_OK && d.softMax > d.softMin)
        m_delayKnob->SetRange(d.softMin, d.softMax, d.step / (d.softMax - d.softMin), d.defaultValue,
                              d.softMin, d.softMax, 2);
    }
    if (event == PE_VALUE || event == PE_LIMITS) m_delayKnob->SetValue(value, 0, false);
    m_delayKnob->RefreshValueText(RowName(params, row).c_str(), RowUnit(params, row).c_str());
    return KV_OK;
  }
  if (row == m_rows[R_DELAYON]) {
    if (m_delayKnob && (event == PE_VALUE || event == PE_LIMITS)) m_delayKnob->SetButtonValue(on);
    return KV_OK;
  }
  // The position in this table is the position of the button in the level grid.
  const unsigned levelRows[3] = {R_DIM, R_MUTE, R_REF};
  for (unsigned i = 0; i < 3; ++i) {
    if (row != m_rows[levelRows[i]]) continue;
    if (m_levelGrid) m_levelGrid->SetValue(i, on ? 1.0f : 0.0f);
    if (levelRows[i] == R_REF) m_faderStrip->SetLocked(on);
    return KV_OK;
  }
  if (row == m_rows[R_SHOWMIX]) {
    // The mode button that showed the mix may be reporting this change: after the event.
    RequestRebuild();
    return KV_OK;
  }
  if (FollowElementRow(event, row, value)) {
    RequestRebuild();
    return KV_OK;
  }
  if (m_pane) m_pane->OnParChanged(event, row, value, text);
  return KV_OK;
}

// Finds the controls bound to a row by their tags and sets them to the new value. Returns true
// when setting the values is not enough, because the change moves a speaker set and with it the
// number of speakers or meters.
bool CMonStrip::FollowElementRow(int event, unsigned row, float value) {
  IKvParams* params = Params();
  IKvGroups* groups = Groups();
  const bool on = value > 0.5f;
  const int32 plain = static_cast<int32>(row | kRowTag),
              converted = static_cast<int32>(row | kConvertedRowTag);
  auto matches = [&](int32 tag) { return tag == plain || tag == converted; };
  bool rebuild = false;

  // Source strips: the off and solo buttons, the fader and its edit, the pan control.
  for (unsigned k = 0; m_sourceStrips && k < m_sourceStrips->GetCount(); ++k) {
    CButArr* pair = m_sourceStrips->GetPair(k);
    CKvStrip* strip = m_sourceStrips->GetStrip(k);
    for (unsigned b = 0; pair && b < 2; ++b) {
      if (!matches(pair->GetTag(b))) continue;
      // The first button means off and shows the opposite of the row.
      pair->SetValue(b, (b == 0 ? !on : on) ? 1.0f : 0.0f);
      if (event != PE_REREAD) continue;
      const bool available = RowApplies(params, row, value);
      // A source that cannot be switched loses its whole strip to the mouse, and so does one whose
      // unit is offline. Enabling the pair may light both buttons, so the unavailable ones are
      // dimmed again afterwards.
      if (b == 0 && strip) {
        strip->SetMouseEnabled(available && UnitOnline(m_unit));
        pair->SetMouseEnabled(available && UnitOnline(m_unit));
      }
      SetButtonAvailable(pair, b, available);
      if (b == 0) DimUnavailable(pair);
    }
    if (!strip) continue;
    int32 faderTag = -1, editTag = -1, auxTag = -1;
    strip->GetTags(&faderTag, &editTag, nullptr, &auxTag);
    // The fader carries the converted tag and its edit the plain one, but both show the same row.
    if (matches(faderTag) || matches(editTag)) {
      strip->SetValue(value, 0, false);
      strip->RefreshValueText(RowName(params, row).c_str(), RowUnit(params, row).c_str());
    }
    if (matches(auxTag)) {
      if (event == PE_REREAD) strip->SetAuxAvailable(RowApplies(params, row, 0));
      strip->SetAuxValue(value, false);
    }
  }
  // The selector grids.
  auto follow = [&](CButArr* grid) -> bool {
    unsigned position = 0;
    // Selector buttons carry plain tags, so the converted one is not tried. A position past the
    // buttons belongs to no button.
    if (!grid || !grid->FindIndexByTag(&position, plain) || position >= grid->GetButtonCount()) return false;
    grid->SetValue(position, on ? 1.0f : 0.0f);
    return true;
  };
  if (follow(m_sourcesGrid) && event == PE_REREAD) {
    unsigned position = 0;
    m_sourcesGrid->FindIndexByTag(&position, plain);
    SetButtonAvailable(m_sourcesGrid, position, RowApplies(params, row, value));
  }
  // Only the set that goes on causes a rebuild. Changing from one set to another reports one row
  // going off and one going on, and reacting to both would ask for the work twice.
  if (follow(m_outputsGrid) && on) rebuild = true;
  follow(m_foldGrid);
  follow(m_speakerGrid);

  // Another monitor's speaker selection, when that monitor is one of the sources.
  SParamDesc d;
  if (!rebuild && groups && params->GetParamDesc(row, &d) == KV_OK && d.paramId == kElementActive) {
    SGroup* sources = m_sourcesGroup > 0 ? groups->GetGroup(m_sourcesGroup, nullptr) : nullptr;
    for (u32 j = 0; sources && j < sources->count && !rebuild; ++j) {
      const SElement& e = sources->elements[j];
      SGroup* ref = e.kind == EK_GROUP ? groups->GetGroup(static_cast<int>(e.ref), nullptr) : nullptr;
      // The upper 16 bits of the key hold the id of the group that owns the element: a key of
      // 0x00050002 belongs to group 5. If that group is a monitor among the sources, its channel
      // count may have changed and the source strip needs other meters.
      rebuild = ref && ref->type == GT_OUTPUTS && static_cast<u32>(ref->id) == (d.key >> 16);
    }
  }
  return rebuild;
}

// Tells whether the group is the speaker set now selected in a monitor that serves as a source
// here. Changes of such a set reach this strip's meters although the set is not in its own groups.
bool CMonStrip::IsSourceMonitorSet(IKvGroups* groups, int groupId) const {
  SGroup* sources = m_sourcesGroup > 0 ? groups->GetGroup(m_sourcesGroup, nullptr) : nullptr;
  for (u32 j = 0; sources && j < sources->count; ++j) {
    const SElement& e = sources->elements[j];
    SGroup* ref = e.kind == EK_GROUP ? groups->GetGroup(static_cast<int>(e.ref), nullptr) : nullptr;
    if (ref && ref->type == GT_OUTPUTS && SelectedSet(*ref) == groupId) return true;
  }
  return false;
}

// Sorts a change of the group model into three cases: a changed option or name is shown in place,
// a change of the shown groups asks for a rebuild, and a change in a metered source renews the
// meters. A group that no longer exists is passed over.
HRESULT CMonStrip::OnGroupChanged(unsigned bits, int groupId, int) {
  IKvParams* params = Params();
  IKvGroups* groups = Groups();
  if (!m_editor || !m_sourcesGrid || !m_modeGrid || !params || !groups || groupId < 0) return E_ACCESSDENIED;
  SGroup* g = groups->GetGroup(groupId, nullptr);
  if (!g) return S_OK;

  // A sources or fold-down group of this monitor is taken on.
  if (g->number == static_cast<int>(m_number)) {
    // This also picks up groups that were created after Initialize looked for them.
    if (g->type == GT_SOURCES) m_sourcesGroup = groupId;
    if (g->type == GT_FOLD_DOWN) m_foldGroup = groupId;
  }
  // The sources' mode: summed or one at a time.
  if (bits == GE_OPTION) {
    if (groupId == m_sourcesGroup) {
      const bool summed = g->option == 48;
      m_modeGrid->SetValue(0, summed ? 1.0f : 0.0f);
      SetButtonAvailable(m_modeGrid, 1, summed);
    }
    return S_OK;
  }
  // A new name goes to the header, the fader strip and the grids' buttons that show it.
  if (bits == GE_NAME) {
    const std::string name = WideToUtf8Lenient(g->name);
    if (groupId == m_outputsGroup && m_header) m_header->SetTitle(name.c_str());
    if (groupId == m_meterSet && m_faderStrip) m_faderStrip->SetName(0, g->name);
    // Walks a selector group and its grid side by side and renames the buttons whose element
    // refers to the renamed group. The same position serves both, and the loop ends with the
    // shorter one.
    auto retitle = [&](CButArr* grid, int owner, bool sources) {
      SGroup* og = owner > 0 ? groups->GetGroup(owner, nullptr) : nullptr;
      for (u32 j = 0; og && grid && j < og->count && j < grid->GetButtonCount(); ++j) {
        const SElement& e = og->elements[j];
        if (e.kind != EK_GROUP || static_cast<int>(e.ref) != groupId) continue;
        grid->SetTitles(j, name.c_str(), name.c_str());
        if (sources && m_sourceStrips && j < m_sourceStrips->GetCount()) m_sourceStrips->SetName(j, g->name);
      }
    };
    retitle(m_sourcesGrid, m_sourcesGroup, true);
    retitle(m_outputsGrid, m_outputsGroup, false);
    retitle(m_foldGrid, m_foldGroup, false);
    return S_OK;
  }
  // A change of the groups the strip shows rebuilds it; an element change of a set it meters only
  // renews the meters.
  bool rebuild = false, meters = false;
  if (bits & (GE_STRUCTURE | GE_ELEMENT)) {
    bool concerned = false;
    SGroup* sources = m_sourcesGroup > 0 ? groups->GetGroup(m_sourcesGroup, nullptr) : nullptr;
    for (u32 j = 0; sources && j < sources->count && !concerned; ++j) {
      const SElement& e = sources->elements[j];
      // An input set counts when it is one of the sources. The line after the loop adds the
      // speaker sets that source monitors have selected.
      concerned = e.kind == EK_GROUP && static_cast<int>(e.ref) == groupId && g->type == GT_INPUT_SET;
    }
    concerned = concerned || (g->type == GT_OUTPUT_SET && IsSourceMonitorSet(groups, groupId));
    if (concerned) {
      // A structure change can alter the number of channels and so the strips' width. A plain
      // element change keeps the layout and only assigns other channels.
      rebuild = (bits & GE_STRUCTURE) != 0;
      meters = !rebuild;
    }
  }
  // An element change of a selector group that leaves its references as shown (a referenced
  // group was renamed: the titles followed already) needs no rebuild.
  auto changedRefs = [&](const std::vector<u32>& shown) {
    if (bits != GE_ELEMENT || g->count != shown.size()) return true;
    for (u32 i = 0; i < g->count; ++i)
      if (g->elements[i].ref != shown[i]) return true;
    return false;
  };
  const int active = ActiveSpeakerSet();
  if ((groupId == m_outputsGroup && changedRefs(m_shownRefs[1])) ||
      (groupId == m_sourcesGroup && changedRefs(m_shownRefs[0])) ||
      (active > 0 && groupId == active && changedRefs(m_shownRefs[3])))
    rebuild = true;
  if (rebuild || (groupId == m_foldGroup && changedRefs(m_shownRefs[2]))) {
    RequestRebuild();
  } else if (meters) {
    SetupMeters(active);
  }
  return S_OK;
}

// Builds the flat list from which OnPpmData reads: first the channels of the fader strip, then
// those of each source strip. A set of 2 speakers with sources of 2 and 6 channels gives 10
// entries, 0 and 1 for the fader strip, 2 and 3 for the first source and 4 to 9 for the second. An
// argument of -1 keeps the set metered so far.
unsigned CMonStrip::SetupMeters(int speakerSetId) {
  if (speakerSetId != -1) m_meterSet = speakerSetId;
  IKvGroups* groups = Groups();
  m_meterMap.clear();
  if (!groups) return 0;
  struct SPart {
    const SGroup* group;
    bool secondBank;
  };
  std::vector<SPart> parts;
  unsigned count = 0;
  // The fader strip's part: the meter set's channels.
  if (SGroup* set = m_meterSet > 0 ? groups->GetGroup(m_meterSet, nullptr) : nullptr) {
    count += set->count;
    // The flag picks the meter bank: speaker sets read the second one, input sets the first.
    parts.push_back({set, true});
  }
  // The sources' part, only with source strips.
  SGroup* sources = m_sourcesGroup > 0 ? groups->GetGroup(m_sourcesGroup, nullptr) : nullptr;
  // Without strips the sources have no meters on screen and need no entries.
  if (sources && m_sourceStrips && m_sourceStrips->GetCount() > 0) {
    for (u32 j = 0; j < sources->count; ++j) {
      const SElement& e = sources->elements[j];
      SGroup* src = e.kind == EK_GROUP ? groups->GetGroup(static_cast<int>(e.ref), nullptr) : nullptr;
      if (!src) continue;
      if (src->type == GT_INPUT_SET) {
        count += src->count;
        parts.push_back({src, false});
      } else if (src->type == GT_OUTPUTS) {
        IKvParams* params = Params();
        for (u32 i = 0; params && i < src->count; ++i) {
          const SElement& s = src->elements[i];
          float v = 0;
          SGroup* set = s.kind == EK_GROUP && s.rowsReady && ReadRow(params, s.rowActive, &v) && v > 0.5f
                            ? groups->GetGroup(static_cast<int>(s.ref), nullptr)
                            : nullptr;
          if (set) count += set->count;
        }
        const int last = SelectedSet(*src);
        if (SGroup* set = last > 0 ? groups->GetGroup(last, nullptr) : nullptr) parts.push_back({set, true});
      }
    }
  }
  // Meters need the unit's meter control.
  IKvParams* unitParams = m_unit && m_editor ? m_editor->FindUnitParams(m_unit) : nullptr;
  IPpmCntl* ppm = unitParams ? unitParams->GetPpmCntl() : nullptr;
  // Without a meter control the map stays empty, and OnPpmData then returns before it touches a
  // meter.
  if (!ppm) return count;
  // The map, filled part by part until it is full; subscriptions are only ever added.
  m_meterMap.assign(count, {0u, false});
  size_t at = 0;
  for (const SPart& p : parts)
    for (u32 i = 0; i < p.group->count && at < count; ++i, ++at) {
      const SElement& e = p.group->elements[i];
      const unsigned channel = e.kind == EK_CHANNEL ? e.ref : 0;
      m_meterMap[at] = {channel, p.secondBank};
      // Channels count from 1, and one outside the unit's meter tables is not subscribed.
      if (channel >= 1 && channel <= CUnitMan::kMeterChannels) ppm->SubscribeMeter(p.secondBank, channel);
    }
  return count;
}

// Copies the unit's levels to the meters in the order of the map. Data of another unit, or data
// that comes while the monitor is inactive, is passed over without an error.
int CMonStrip::OnPpmData(CUnitMan* unit) {
  IKvProfMan* pm = ProfMan(m_editor);
  if (!m_editor || !unit || !m_faderStrip || !pm) return E_ACCESSDENIED;
  if (!pm->IsMonitorActive(0) || m_meterMap.empty() || unit != m_unit) return S_OK;
  constexpr float kNoLevel = -120.0f, kNoPeak = -128.0f;
  const size_t n = m_meterMap.size();
  // The index runs on through both loops: if the fader strip has 2 meters, the first source strip
  // starts at entry 2. Both loops also stop at the end of the map, as its length and the meter
  // count can differ until a rebuild has run.
  size_t i = 0;
  // The fader strip's meters read the second bank; channels beyond the tables are skipped.
  for (const unsigned meters = m_faderStrip->GetMeterCount(); i < n && i < meters; ++i) {
    const unsigned channel = m_meterMap[i].first;
    if (channel == 0) {
      m_faderStrip->SetMeter(static_cast<unsigned>(i), kNoLevel, kNoPeak);
    } else if (channel <= CUnitMan::kMeterChannels) {
      // The tables start at 0 while channels start at 1. The entry is taken by reference, so that
      // the mark set below lands in the unit's own table.
      SMeterEntry& e = unit->meterB[channel - 1];
      m_faderStrip->SetMeter(static_cast<unsigned>(i), e.level, e.peak);
      e.used = true;
    }
  }
  // Then the source strips, strip by strip.
  for (unsigned k = 0; m_sourceStrips && k < m_sourceStrips->GetCount() && i < n; ++k) {
    CKvStrip* strip = m_sourceStrips->GetStrip(k);
    const unsigned meters = strip ? strip->GetMeterCount() : 0;
    for (unsigned j = 0; j < meters && i < n; ++j, ++i) {
      const auto [channel, secondBank] = m_meterMap[i];
      // A source meter without a usable channel is set to silence, so it cannot keep an old level.
      if (channel == 0 || channel > CUnitMan::kMeterChannels) {
        strip->SetMeter(j, kNoLevel, kNoPeak);
        continue;
      }
      SMeterEntry& e = (secondBank ? unit->meterB : unit->meterA)[channel - 1];
      strip->SetMeter(j, e.level, e.peak);
      e.used = true;
    }
  }
  return S_OK;
}

// An online or offline change switches the mouse for the whole strip. Other changes of the unit
// concern just the pane.
int CMonStrip::OnUnitParChanged(CUnitMan* unit, bool stateChange, int event, unsigned index, float value,
                                const std::wstring* text) {
  if (!unit || unit != m_unit) return 0;
  if (stateChange) {
    SetMouseEnabled(UnitOnline(unit));
    return 0;
  }
  if (m_pane) m_pane->OnUnitParChanged(unit, stateChange, event, index, value, text);
  return 0;
}

// Accepts null as well, which counts as offline and turns the mouse off.
void CMonStrip::SetUnit(CUnitMan* unit) {
  m_unit = unit;
  SetMouseEnabled(UnitOnline(unit));
}

// The fader strip's panel spans the whole body, the pane included: it goes lowest of all the
// strip's views, the level and speaker grids' panels right above it, everything else in member
// order above them (a rebuild may have put a new panel on top of the controls).
void CMonStrip::CollectViews(std::vector<CView*>& views) const {
  std::vector<CView*> panels;
  if (m_faderStrip && m_faderStrip->GetPanel()) panels.push_back(m_faderStrip->GetPanel());
  for (CButArr* grid : {m_levelGrid, m_speakerGrid})
    if (grid && grid->GetPanel()) panels.push_back(grid->GetPanel());
  std::vector<CView*> members;
  CViewGroup::CollectViews(members);
  // A panel is taken only if the members reported it, and it is left out of the second pass, so no
  // view appears twice.
  for (CView* p : panels)
    if (std::find(members.begin(), members.end(), p) != members.end()) views.push_back(p);
  for (CView* v : members)
    if (std::find(panels.begin(), panels.end(), v) == panels.end()) views.push_back(v);
}

// The base class enables every member alike, which would light unavailable buttons and free a
// locked fader. Both are therefore put right again after the call. When disabling, nothing has
// been lit and the method ends early.
void CMonStrip::SetMouseEnabled(bool enabled) {
  float ref = 0;
  if (m_faderStrip && ReadRow(Params(), m_rows[R_REF], &ref)) m_faderStrip->SetLocked(ref > 0.5f);
  CViewGroup::SetMouseEnabled(enabled);
  if (!enabled) return;
  for (CButArr* grid : {m_sourcesGrid, m_modeGrid, m_outputsGrid, m_foldGrid, m_speakerGrid, m_levelGrid})
    DimUnavailable(grid);
  if (m_sourceStrips)
    for (unsigned j = 0; j < m_sourceStrips->GetCount(); ++j) DimUnavailable(m_sourceStrips->GetPair(j));
  if (m_faderStrip && ref > 0.5f) m_faderStrip->SetLocked(true);
}

// The fader strip spans the whole body, so its rectangle plus the header above it is the strip's
// size: a body from 72 to 372 with a header of 22 gives 50 to 372. Before the fader strip is
// built, the visible members are united instead, and with none the result is an empty rectangle at
// the origin.
bool CMonStrip::GetSize(CRect& rect) {
  if (m_faderStrip && m_faderStrip->GetMemberCount() > 0) {
    m_faderStrip->GetSize(rect);
    CRect h;
    if (m_header && m_header->GetSize(h)) rect.top -= h.getHeight();
    return true;
  }
  bool any = false;
  for (unsigned i = 0; i < m_memberCount; ++i) {
    CViewGroup* g = m_members[i].group;
    CRect r;
    if (!g || !g->IsVisible() || !g->GetSize(r)) continue;
    if (!any) {
      rect = r;
      any = true;
    } else {
      rect.unite(r);
    }
  }
  if (!any) rect = CRect(m_origin, CPoint(0, 0));
  return true;
}

// Places each group at the strip's origin plus its offset: an origin of (100, 50) and an offset of
// (6, 22) give (106, 72). The header goes to the origin itself.
void CMonStrip::Arrange(bool) {
  CRect h;
  const double H = m_header && m_header->GetSize(h) ? h.getHeight() : 0;
  for (unsigned i = 0; i < m_memberCount; ++i) {
    SGroupMember& m = m_members[i];
    if (!m.group) continue;
    if (m.group == m_header) {
      m.group->SetOrigin(m_origin);
    } else {
      m.group->SetOrigin(CPoint(m_origin.x + m.offsetX, m_origin.y + m.offsetY));
    }
  }
  (void)H;
}

// Keeps the index for the next rebuild and returns the fader strip's answer, or the index
// unchanged if there is no strip to take it.
unsigned CMonStrip::SetTabPos(int group, unsigned index) {
  m_tabIndex = static_cast<int>(index);
  return m_faderStrip ? m_faderStrip->SetTabPos(group, index) : index;
}

bool CMonStrip::GetTabPos(int*, unsigned*) {
  return false;
}

void CMonStrip::SetTabCallback(IKvTabCallback* callback) {
  m_tabCallback = callback;
  if (m_faderStrip) m_faderStrip->SetTabCallback(callback);
}

void CMonStrip::Activate(int group, unsigned index, bool focus) {
  if (m_faderStrip) m_faderStrip->Activate(group, index, focus);
}

// Writes an edited name to the group. The titles are not touched here, as OnGroupChanged sets them
// when the model reports the new name. A control that is not a text edit, or an id of 0 or less,
// is passed over.
void CMonStrip::RenameGroup(int groupId, CControl* control) {
  IKvGroups* groups = Groups();
  auto* edit = dynamic_cast<CKvTextEdit*>(control);
  if (!groups || !edit || groupId <= 0) return;
  const char* text = edit->getText();
  if (!text || !*text) {
    // An emptied name box keeps the old name, as the sheet's renames do: a monitor or set without
    // a name could no longer be told apart in the section, the sheet or the remotes.
    const SGroup* g = groups->GetGroup(static_cast<unsigned>(groupId), nullptr);
    if (g) edit->setText(WideToUtf8Lenient(g->name).c_str());
    edit->setDirty(true);
    return;
  }
  groups->SetGroupName(static_cast<unsigned>(groupId), Utf8ToWideLenient(text), false);
}

// Sends the value through QuantiseAndSet and, if asked, shows the stored result in the control,
// since that can differ from what the user entered. If the write fails, the control is left as it
// is.
void CMonStrip::WriteRow(CControl* control, u32 row, float v, bool readBack) {
  IKvParams* params = Params();
  if (!QuantiseAndSet(params, row, v)) return;
  float stored = 0;
  if (readBack && control && ReadRow(params, row, &stored)) {
    control->setValue(stored);
    control->setDirty(true);
  }
}

// Turns a user's action into a write. Names, the sum and all buttons and the pane button are dealt
// with first and return. The fixed tags then pick one of the monitor's own rows, and the rest are
// element controls whose tag holds the row.
void CMonStrip::valueChanged(CControl* control) {
  IKvParams* params = Params();
  IKvGroups* groups = Groups();
  if (!control || !params || !groups) return;
  const int32 tag = control->getTag();
  const float v = control->getValue();

  if (tag == kSetNameTag) return RenameGroup(m_meterSet, control);
  if (tag == kMonitorNameTag) return RenameGroup(m_outputsGroup, control);
  // The distance from kSourceNameTag is the source's position, as SetupSourceStrips assigned it: a
  // distance of 2 renames the group behind the third source.
  if (tag >= kSourceNameTag && tag <= 0x12FF) {
    SGroup* sources = m_sourcesGroup > 0 ? groups->GetGroup(m_sourcesGroup, nullptr) : nullptr;
    SElement* e = ElementAt(sources, static_cast<unsigned>(tag - kSourceNameTag));
    if (e) RenameGroup(static_cast<int>(e->ref), control);
    return;
  }
  if (tag == kSumTag) {
    if (m_sourcesGroup > 0)
      groups->SetGroupOption(static_cast<unsigned>(m_sourcesGroup), v > 0.5f ? 48 : 16, false);
    return;
  }
  if (tag == kAllTag) {
    const unsigned n = m_sourcesGrid ? m_sourcesGrid->GetButtonCount() : 0;
    for (unsigned i = 0; i < n; ++i) {
      const int32 t = m_sourcesGrid->GetTag(i);
      if (t < 0) continue;
      // Only the last write lets the profile recompute.
      params->SetValue(static_cast<u32>(t & 0xFFFFFF), 1.0f, nullptr, 0, false, 0, 0, i + 1 < n, true);
    }
    return;
  }
  if (tag == kEqTag) {
    const bool show = v > 0.5f;
    if (show == m_paneShown) return;
    m_paneShown = show;
    // The button that was clicked belongs to the grid the rebuild replaces: after this event.
    if (ActiveSpeakerSet() > 0) RequestRebuild();
    return;
  }

  // Stays at this value when the picked parameter was not found by Build, and the test before the
  // write then drops the action.
  u32 row = ~0u;
  bool readBack = false;
  float value = v;
  switch (tag) {
    case kFaderTag:
      row = m_rows[R_LEVEL];
      // The control's own value is a position on the fader, so the level is asked from the strip.
      // The edit field below already holds the level.
      value = m_faderStrip ? m_faderStrip->GetFaderDb() : v;
      break;
    case kDelayKnobTag:
      row = m_rows[R_DELAY];
      break;
    case kShowMixTag:
      row = m_rows[R_SHOWMIX];
      break;
    case kFaderEditTag:
      row = m_rows[R_LEVEL];
      readBack = true;
      break;
    case kDelayEditTag:
      row = m_rows[R_DELAY];
      readBack = true;
      break;
    case kDelayEnableTag:
      row = m_rows[R_DELAYON];
      readBack = true;
      break;
    case kDimTag:
      row = m_rows[R_DIM];
      readBack = true;
      break;
    case kCutTag:
      row = m_rows[R_MUTE];
      readBack = true;
      break;
    case kRefTag:
      row = m_rows[R_REF];
      readBack = true;
      break;
    default:
      if (tag <= kRowTag) return;
      row = static_cast<u32>(tag) & 0xFFFFFF;
      readBack = true;
      // This bit marks the controls whose value has to be converted. They are not read back,
      // because the stored value would be a level in a control that expects a position, or active
      // in a button that means off.
      if (tag & 0x1000000) {
        SParamDesc d;
        if (params->GetParamDesc(row, &d) == KV_OK) {
          readBack = false;
          if (d.paramId == kElementLevel) {
            // Looks for the strip that owns this fader, so that its own scale gives the level. If
            // none does, the general taper is used.
            auto* strip = [&]() -> CKvStrip* {
              for (unsigned j = 0; m_sourceStrips && j < m_sourceStrips->GetCount(); ++j)
                if (CKvStrip* s = m_sourceStrips->GetStrip(j); s && s->GetFader() == control) return s;
              return nullptr;
            }();
            value = strip ? strip->GetFaderDb() : FaderPosToDb(v);
          } else if (d.paramId == kElementActive) {
            // A pressed off button has the value 1 and writes 0 to the active row.
            value = v > 0.5f ? 0.0f : 1.0f;
          }
        }
      }
      break;
  }
  if (row == ~0u) return;
  WriteRow(control, row, value, readBack);
}

// Empties the member table, takes each group's contents down and only then drops the references.
// The null m_faderStrip afterwards tells OnParChanged, OnPpmData and a late rebuild that there is
// nothing left to work on.
void CMonStrip::RemoveAll() {
  ClearMembers();
  if (m_faderStrip) m_faderStrip->RemoveAll(false);
  if (m_sourceStrips) m_sourceStrips->RemoveAll();
  for (CButArr* grid : {m_sourcesGrid, m_modeGrid, m_outputsGrid, m_foldGrid, m_speakerGrid, m_levelGrid})
    if (grid) grid->RemoveAll();
  if (m_delayKnob) m_delayKnob->RemoveAll();
  if (m_pane) m_pane->RemoveAll();
  if (m_header) m_header->RemoveFromFrame(false, 0);
  Release(m_faderStrip);
  Release(m_header);
  Release(m_sourceStrips);
  Release(m_sourcesGrid);
  Release(m_modeGrid);
  Release(m_outputsGrid);
  Release(m_foldGrid);
  Release(m_speakerGrid);
  Release(m_levelGrid);
  Release(m_delayKnob);
  Release(m_pane);
  m_meterMap.clear();
  m_meterCount = 0;
  m_number = 0;
}
