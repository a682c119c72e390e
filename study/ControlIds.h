/*
 * Numbers the form's controls, commands and timers. The enums are unscoped, so their values
 * convert to the plain integers that window calls take.
 */
#pragma once
// Control and command ids of the form and the keys.

enum ControlId : unsigned {
    IDD_SONIVEX_FORM = 101,
    IDC_RANGE_STATUS = 1003,
    IDC_SOUND_CHECK = 1004,
    IDC_RANGE_START = 1005,
    IDC_PLAY_PIP = 1006,
    IDC_PITCH_MATCH = 1007,
    IDC_NOTE_SLIDER = 1011,
    IDC_CENT_SLIDER = 1012,
    IDC_TRIAL_STATUS = 1014,
    IDC_ANSWER_MATCH = 1015,
    IDC_ANSWER_CANNOT = 1016,
};

// The key ids do not follow the digits: ID_KEY_3 is 32775 but ID_KEY_2 is 32777, so none can be
// computed from another. ID_FILE_SAVE_AS is also looked up as a control of the form, so it must
// not equal an IDC_ value.
enum CommandId : unsigned {
    ID_KEY_REPEAT = 32771,
    ID_KEY_1 = 32772,
    ID_CENTS10_UP = 32773,
    ID_KEY_3 = 32775,
    ID_NOTE_UP = 32776,
    ID_KEY_2 = 32777,
    ID_OCTAVE_UP = 32778,
    ID_KEY_4 = 32779,
    ID_CENT_UP = 32780,
    ID_KEY_5 = 32781,
    ID_NOTE_DOWN = 32782,
    ID_CENT_DOWN = 32783,
    ID_CENTS10_DOWN = 32784,
    ID_OCTAVE_DOWN = 32785,
    ID_KEY_ESCAPE = 32786,
    ID_KEY_6 = 32787,
    ID_KEY_7 = 32788,
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_HELP_FINDER = 57667,
    ID_CONTEXT_HELP = 57669,
    ID_HELP = 57670,
    ID_DEFAULT_HELP = 57671,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
};

// Win32 replaces a running timer when its id is set again on the same window, so these must
// differ.
enum TimerId : unsigned {
    kBlinkTimer = 1,
    kSweepTimeoutTimer = 2,
};
