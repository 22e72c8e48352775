#pragma once

// Where the editor's sections come from. Every editor asks the factory installed now for its six
// sections; tests install their own (recording sections) and put the default back afterwards.

#include <functional>

#include "gui/editor/EditorSection.h"

// Makes section `section` (a tSection) on frame for editor, with one reference for the caller;
// null when it cannot.
using SectionFactory = std::function<CEditorSection*(int section, CFrame* frame, CVstEditor* editor)>;

// The sections of this build.
CEditorSection* MakeDefaultSection(int section, CFrame* frame, CVstEditor* editor);

// Installs factory (an empty one puts the default back) and returns the one it replaces.
SectionFactory SetSectionFactory(SectionFactory factory);
// Makes a section through the installed factory.
CEditorSection* MakeSection(int section, CFrame* frame, CVstEditor* editor);
