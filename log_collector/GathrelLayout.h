#pragma once
// The heights of the log collector's window: a fixed part for the archive name and the buttons, and an
// advanced part sized by the number of component boxes and option rows shown, scaled from 90 dots per inch.

struct TGathrelLayout {
    double Scale = 1.0;
    int Title = 0;    // menu, caption, frame
    int Base = 0;     // the archive name, Start and "Advanced"
    int Advanced = 0; // the components and options groups
    int ComponentsHeight = 0;
    int OptionsHeight = 0;
    bool ShowComponents = false;
    bool ShowOptions = false;
    bool ShowAdvancedBox = false;
};

// moduleBoxes: check boxes in the components group; optionRows: the option counter (a visible date range
// counts 3). advancedBoxVisible: the configuration shows the "Advanced" box.
TGathrelLayout ComputeGathrelLayout(int menuHeight, int captionHeight, int frameHeight, int dpi,
                                    bool advancedBoxVisible, int moduleBoxes, int optionRows);
