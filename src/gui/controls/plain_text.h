// Windows show text from servers and from captured traffic. Qt reads a
// label's text as markup when it looks like some: a server could then draw
// pictures, links or fake notices in it. Every label of the programs' windows
// shows its text as it is.
#pragma once

class QWidget;

namespace controls {

// Sets every label inside the window to plain text. Windows call it once
// their controls are made.
void makeLabelsPlain(QWidget *window);

} // namespace controls
