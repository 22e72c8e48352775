#pragma once

// A label of a fixed size that is given texts of any length: the text is broken into lines at the
// label's width (the toolkit breaks them too, but a label of a fixed size does not ask for the
// height they need), and the caller learns that height, to make room for every line.

class wxStaticText;
class wxString;

// Sets `text` on the label, broken into lines at its width, and returns the height its lines
// take in the label's font.
int SetLabelLines(wxStaticText* label, const wxString& text);

// The height `lines` lines take in the label's font.
int LabelLinesHeight(wxStaticText* label, int lines);
