#pragma once
// The form view that owns the whole study: the record, the form's controls, the sample memory and
// the wave device. Its member functions live in study/, one file per concern: the driver here,
// the refresh, the range test, the trials, the pitch controls, the buffer cycle, saving and the
// session's recording.

#include "audio/SignalSynthesis.h"
#include "platform/wave/WaveOut.h"
#include "platform/window/Controls.h"
#include "platform/window/FormView.h"
#include "record/StudyRecord.h"
#include "store/SessionEvents.h"
#include "study/ControlIds.h"
#include "study/DeviceMessages.h"
#include "study/SoundPath.h"
#include "study/StudySession.h"

#include <memory>
#include <string>
#include <vector>

class QTimer;

enum class SaveResult { Saved, Cancelled, Failed };

class CSonivexView : public CFormView, public StudyRecord, private PitchSliders {
public:
    CSonivexView();
    ~CSonivexView() override;

    void OnInitialUpdate() override;
    // Names and descriptions of the controls for assistive technology.
    void DescribeControls();

    // Study driver
    void ToggleSoundCheck();
    void StartPip();
    void TogglePitchMatch();
    void RepeatLastAction();
    void OnKeyDigit(int digit);

    // Control refresh
    void RefreshControls();

    // Hearing-range test
    void ToggleRangeSweep();
    void ExcludeOutOfRange();

    // Trials
    void PickNextTrial();
    void AnswerMatched();
    void AnswerCannotMatch();

    // Pitch controls
    void SetUpPitchSliders();
    void OnNoteUp();
    void OnNoteDown();
    void OnOctaveUp();
    void OnOctaveDown();
    void OnCents10Up();
    void OnCents10Down();
    void OnCentUp();
    void OnCentDown();

    // Buffer cycle
    int GenerateBlock(int16_t* buffer);
    MMRESULT SubmitBuffer(WAVEHDR* header);

    // Results: the outcome matters to the close hook only; commands ignore it.
    SaveResult SaveProtocol();

    // Sound path: the session's facts of where the sound goes, the calibration in force and the
    // breaks and gaps so far (SoundPath.h names them).
    std::vector<SessionFact> SoundPathFacts() const;

    // Device members
    HWAVEOUT m_hWaveOut = nullptr;
    bool m_bDeviceOpen = false;
    WAVEFORMATEX m_WaveFormat{};
    WAVEHDR m_WaveHdr[2]{};
    MMRESULT m_mmResult = MMSYSERR_NOERROR;
    bool m_bDeviceFailed = false;  // the device said that its stream stopped for good
    char* m_pSamples = nullptr;
    int16_t* m_pBuffer[2] = {nullptr, nullptr};
    SoundPath m_SoundPath;                        // learned right after the open; dry spells since
    unsigned long m_nSoundUnderflowsAtStart = 0;  // the sound check's underflows before this study

    // Controls
    CButton m_btnSoundCheck;
    CButton m_btnRangeStart;
    CStatic m_txtRangeStatus;
    CButton m_btnPlayPip;
    CButton m_btnPitchMatch;
    CSliderCtrl m_sldNote;
    CSliderCtrl m_sldCent;
    CStatic m_txtTrialStatus;
    CButton m_btnAnswerMatch;
    CButton m_btnAnswerCannot;

    // Whether the sound-check recording is looping now (only the study's own calls change it).
    bool m_bSoundCheckPlaying = false;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(uintptr_t id) override;
    BOOL OnCommand(UINT id) override;

private:
    // PitchSliders: the matching tone reads the form's sliders at every refill.
    int CentPosition() override;
    int NotePosition() override;

    void PlaySoundCheck(bool on);
    void EndAfterStartupFailure();
    void EndStudyForANewOne();
    void StopStudyForDeviceFailure();

    // Refresh steps
    void RefreshControlStates();
    void RefreshRangeStatus();
    void RefreshTrialStatusOrFinish();
    void EnableTrialControls(BOOL pip, BOOL tone, BOOL answers, BOOL sliders);
    void DisableStudyControls(int stopped);

    // Buffer cycle steps
    bool AcquireSampleBlock();
    bool OpenDevice();
    void PrimeBuffers();
    void OnWaveOpen();
    void OnWaveClose();
    void ForgetClosedDevice();
    void OnWaveDone(WAVEHDR* header);
    void OnWaveFailed(HWAVEOUT device, LPARAM what);
    void OnWaveUnderrun(HWAVEOUT device, LPARAM stamp);
    void CheckSoundPath();
    void OnPipFinished();
    void ReleaseDevice();
    void ReleaseSampleBlock();
    void ReportDeviceFailure(const char* firstLine, DeviceCall call, MMRESULT code, const char* caption);

    // Pitch control helpers
    void StepNote(int semitones);
    void StepCents(int cents);

    // Session recording: every event of the study to the run's recorder, as it happens
    void StartRecordedSession(int seed, const SessionToResume* resumed);
    void EndRecordedSession(bool newStudyFollows);
    void RecordEvent(SessionEvent event);
    void RecordAnswer(bool matched);
    void RecordSoundPathFacts();
    void ReportTonePosition();
    void ShowStoreWriteError();
    // Writes the companion files beside the protocol; the failures (each file and its reason)
    // as text, empty when every one was written.
    std::string WriteCompanionFiles(const std::string& protocolPath, const std::string& protocolText);

    bool m_bSessionRecording = false;  // a session is begun: the study's events go to the recorder
    bool m_bSessionEnded = false;      // its end is recorded
    unsigned long m_nUnderrunsAtSessionStart = 0;
    int m_nUnderrunsEarlierRuns = 0;        // of a session taken up: what its earlier runs counted
    std::unique_ptr<QTimer> m_pStoreWatch;  // asks the recorder for write failures, all study long
    bool m_bStoreBoxOpen = false;
};
