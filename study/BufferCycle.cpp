// The two-buffer cycle that keeps the wave device supplied for the life of the form: the sample
// block, the device, priming, the refill of every returned buffer, and the teardown.
#include "study/SonivexView.h"
#include "study/StudyText.h"

#include "platform/wave/WavRecorder.h"
#include "platform/wave/WaveOutPath.h"
#include "study/DeviceMessages.h"

#include <cstdlib>

namespace {

constexpr size_t kSampleBlockBytes = 3072000;
constexpr size_t kHalfBlockBytes = kSampleBlockBytes / 2;

const char kOutOfMemory[] =
    "Не хватает оперативной памяти для нормальной работы программы!\n\nПрограмму следует прервать";
const char kOpenFailed[] = "Не удалось открыть звуковое устройство.\n\n";
const char kOpenFailedCaption[] = "Ошибка на звуковой плате.\n\nПрограмму следует прервать.";
const char kPrepareFailed[] = "Не удалось приготовить pWaveHeader - LINE382.\n\n";
const char kWriteFailed[] = "Не удалось добавить звуковой буфер - waveOutAddBuffer.\n\n";
const char kResetFailed[] = "Не удалось сбросить устройство записи звука - waveOutReset.\n\n";
const char kCloseFailed[] = "Не удалось закрыть АЦП - waveOutClose.\n\n";
const char kDeviceCaption[] = "Ошибка на звуковой плате";
const char kRecordingFailed[] =
    "Не удалось записать звук в файл записи: запись остановлена.\n\nВсё, что было записано до этого места, "
    "сохранено в файле. Исследование можно продолжать.\n\n";
const char kRecordingCaption[] = "Ошибка записи звука";
const char kDeviceStopped[] =
    "Звуковое устройство перестало работать.\n\nПродолжить исследование нельзя. Ответы можно сохранить "
    "клавишей 7.";

constexpr unsigned kHeaderSize = sizeof(WAVEHDR);

}  // namespace

int CSonivexView::GenerateBlock(int16_t* buffer) { return ::GenerateBlock(*this, *this, buffer); }

bool CSonivexView::AcquireSampleBlock() {
    m_pSamples = static_cast<char*>(std::malloc(kSampleBlockBytes));
    if (m_pSamples == nullptr) {
        MessageBox(StudyText(kOutOfMemory), nullptr, MB_OK);
        return false;
    }
    m_pBuffer[0] = reinterpret_cast<int16_t*>(m_pSamples);
    m_pBuffer[1] = reinterpret_cast<int16_t*>(m_pSamples + kHalfBlockBytes);
    return true;
}

bool CSonivexView::OpenDevice() {
    m_WaveFormat.wFormatTag = WAVE_FORMAT_PCM;
    m_WaveFormat.nChannels = 1;
    m_WaveFormat.nSamplesPerSec = kWaveOutRate;
    m_WaveFormat.nAvgBytesPerSec = 2 * kWaveOutRate;
    m_WaveFormat.nBlockAlign = 2;
    m_WaveFormat.wBitsPerSample = 16;
    m_WaveFormat.cbSize = 0;
    m_hWaveOut = nullptr;
    m_bDeviceFailed = false;
    m_mmResult = waveOutOpen(&m_hWaveOut, WAVE_MAPPER, &m_WaveFormat, GetSafeHwnd(), 0, CALLBACK_WINDOW);
    if (m_mmResult != MMSYSERR_NOERROR) {
        m_hWaveOut = nullptr;
        ReportDeviceFailure(kOpenFailed, DeviceCall::Open, m_mmResult, kOpenFailedCaption);
        return false;
    }
    return true;
}

void CSonivexView::PrimeBuffers() {
    m_WaveHdr[0] = WAVEHDR{};
    m_WaveHdr[1] = WAVEHDR{};
    for (int j = 0; j < 2; ++j) {
        WAVEHDR& header = m_WaveHdr[j];
        header.lpData = reinterpret_cast<char*>(m_pBuffer[j]);
        header.dwUser = static_cast<DWORD_PTR>(m_nState);
        header.dwBufferLength = static_cast<DWORD>(2 * GenerateBlock(m_pBuffer[j]));
        SubmitBuffer(&header);
    }
}

MMRESULT CSonivexView::SubmitBuffer(WAVEHDR* header) {
    m_mmResult = waveOutPrepareHeader(m_hWaveOut, header, kHeaderSize);
    if (m_mmResult != MMSYSERR_NOERROR) {
        const MMRESULT result = m_mmResult;  // the box's own loop may refill meanwhile
        ReportDeviceFailure(kPrepareFailed, DeviceCall::Prepare, result, kDeviceCaption);
        return result;
    }
    m_mmResult = waveOutWrite(m_hWaveOut, header, kHeaderSize);
    if (m_mmResult == MMSYSERR_NOERROR) return MMSYSERR_NOERROR;
    const MMRESULT result = m_mmResult;
    ReportDeviceFailure(kWriteFailed, DeviceCall::Write, result, kDeviceCaption);
    return result;
}

// The failed call's first line, the result code's detail, in a modal box.
void CSonivexView::ReportDeviceFailure(const char* firstLine, DeviceCall call, MMRESULT code, const char* caption) {
    m_strText = StudyText(firstLine) + DeviceErrorDetail(call, code);
    MessageBox(m_strText, StudyText(caption).c_str(), MB_OK);
}

void CSonivexView::OnWaveOpen() { m_bDeviceOpen = true; }

void CSonivexView::OnWaveClose() {
    m_nState = STATE_FINISHED;
    ForgetClosedDevice();
}

// The device is gone: nothing may refill, reset or close it any more.
void CSonivexView::ForgetClosedDevice() {
    m_bDeviceOpen = false;
    m_hWaveOut = nullptr;
}

void CSonivexView::OnWaveDone(WAVEHDR* header) {
    if (header->dwUser == STATE_PLAY_PIP) OnPipFinished();
    // A buffer that came back before the device was closed, or from a device that stopped.
    if (m_hWaveOut == nullptr || m_bDeviceFailed) return;
    header->dwUser = static_cast<DWORD_PTR>(m_nState);
    header->dwBufferLength = static_cast<DWORD>(2 * GenerateBlock(reinterpret_cast<int16_t*>(header->lpData)));
    SubmitBuffer(header);
    if (header->dwUser == STATE_PITCH_MATCH) ReportTonePosition();
}

// The device's own notices that it can no longer do part of its work, each said once. A stream
// that stopped for good ends the study where it is; a recording that cannot be written ends
// only the recording. A device already closed or released may still have sent one: it is ignored.
void CSonivexView::OnWaveFailed(HWAVEOUT device, LPARAM what) {
    if (device == nullptr || device != m_hWaveOut) return;
    if (what == WOM_FAILED_RECORDING) {
        m_strText = StudyText(kRecordingFailed) + WavRecorderFailure();
        MessageBox(m_strText, StudyText(kRecordingCaption).c_str(), MB_OK);
        return;
    }
    if (what != WOM_FAILED_STREAM || m_bDeviceFailed) return;
    m_bDeviceFailed = true;
    StopStudyForDeviceFailure();
    m_strText = StudyText(kDeviceStopped);
    MessageBox(m_strText, StudyText(kDeviceCaption).c_str(), MB_OK);
}

void CSonivexView::OnPipFinished() {
    m_btnPlayPip.SetCheck(BST_UNCHECKED);
    RefreshControls();
}

void CSonivexView::ReleaseDevice() {
    // Any device still held is torn down, also one whose open notice has not been handled yet:
    // the sample block it reads is freed next.
    if (m_hWaveOut == nullptr) return;
    m_SoundPath.route = WaveOutRoute(m_hWaveOut);  // the latest the device heard from the server
    MMRESULT result = waveOutReset(m_hWaveOut);
    if (result != MMSYSERR_NOERROR) ReportDeviceFailure(kResetFailed, DeviceCall::Reset, result, kDeviceCaption);
    waveOutUnprepareHeader(m_hWaveOut, &m_WaveHdr[0], kHeaderSize);
    waveOutUnprepareHeader(m_hWaveOut, &m_WaveHdr[1], kHeaderSize);
    result = waveOutClose(m_hWaveOut);
    if (result != MMSYSERR_NOERROR) ReportDeviceFailure(kCloseFailed, DeviceCall::Close, result, kDeviceCaption);
    m_bDeviceOpen = false;
    m_hWaveOut = nullptr;
}

void CSonivexView::ReleaseSampleBlock() {
    std::free(m_pSamples);
    m_pSamples = nullptr;
    m_pBuffer[0] = nullptr;
    m_pBuffer[1] = nullptr;
}
