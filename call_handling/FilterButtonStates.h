#pragma once
// The states of the directory's filter buttons: the call-filter toggle is offered while the operator
// filters by call and the filter data is in, and shows the call's filter list while his choice says so;
// the search filter toggle shows the filtered search while his choice says so; the colleague park view is
// offered while the park list shows every device. The hints follow the checked states in the window.
// Main thread; nothing while the console is shutting down.

void GP_SetFilterButtonStates();
