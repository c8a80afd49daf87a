#pragma once
// The Auto Greet action of the main window: the phrase assignment dialog over the session's phrases, the
// operator's queues and the CT server connection.

class QWidget;

// Shows the auto greet phrase assignment dialog modally when auto greet is available to the operator.
void GP_AutoGreetActionExecute(QWidget* parent);
