#pragma once
// The speed dial and call history panels follow the session: attached to its speed dials and call history
// when it starts, let go when it stops (lists nullptr).

class TConsoleWindow;
class TDownloadedLists;
class TWindowHelp;

void GP_AttachListPanels(TConsoleWindow& window, TDownloadedLists* lists, TWindowHelp& help);
