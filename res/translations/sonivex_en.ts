<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>IDD_SONIVEX_FORM</name>
    <message>
        <source>1 - Проверка звука</source>
        <translation>1 - Sound check</translation>
    </message>
    <message>
        <source>7 - Сохранить протокол результатов испытаний</source>
        <translation>7 - Save the results</translation>
    </message>
    <message>
        <source>Тестирование качества акустической системы</source>
        <translation>Checking your sound system</translation>
    </message>
    <message>
        <source>Статус теста акустической системы</source>
        <translation>Sound system check</translation>
    </message>
    <message>
        <source>Сначала Вы ничего не услышите или услышите легкие "завывания" ундертонов плохой акустической системы. Но в течение минуты Вы должны будете услышать звук гармонического сигнала. Как только услышите его - тут же нажмите повторно на эту кнопку:</source>
        <translation>At first you will hear nothing, or only a faint "howling" from a poor sound system. But within a minute you should hear a clear steady tone. As soon as you hear it, press this button again:</translation>
    </message>
    <message>
        <source>2 - Старт</source>
        <translation>2 - Start</translation>
    </message>
    <message>
        <source>Основная часть исследования</source>
        <translation>Main part of the study</translation>
    </message>
    <message>
        <source>3 - Воспроизвести гаусс-гармонику</source>
        <translation>3 - Play the short tone</translation>
    </message>
    <message>
        <source>4 - Подобрать высоту обычной гармоники</source>
        <translation>4 - Tune the steady tone</translation>
    </message>
    <message>
        <source>Статус тестирования гаусс-гармоник</source>
        <translation>Short tone tests</translation>
    </message>
    <message>
        <source>5 - Подобранная частота совпадает с частотой гаусс-гармоники</source>
        <translation>5 - The steady tone now has the same pitch as the short tone</translation>
    </message>
    <message>
        <source>6 - Не могу подобрать нужную частоту</source>
        <translation>6 - I can't find a matching pitch</translation>
    </message>
    <message>
        <source>Ноты</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>Центы</source>
        <translation>Cents</translation>
    </message>
</context>
<context>
    <name>CSonivexView</name>
    <message>
        <source>Выключить!</source>
        <translation>Turn it off!</translation>
    </message>
    <message>
        <source>ВЫКЛЮЧИТЬ!</source>
        <translation>TURN IT OFF!</translation>
    </message>
    <message>
        <source>2 - Стоп!  Слышу!
Как только услышите сигнал - повторно нажмите на эту кнопку (или 2).</source>
        <translation>2 - Stop!  I can hear it!
As soon as you hear the tone, press this button again (or 2).</translation>
    </message>
    <message>
        <source>2   -   СТОП !    СЛЫШУ !
Как только услышите сигнал - повторно нажмите на эту кнопку (или 2).</source>
        <translation>2   -   STOP !    I CAN HEAR IT !
As soon as you hear the tone, press this button again (or 2).</translation>
    </message>
    <message>
        <source>Время теста истекло.

Если Вы так и не нажали на кнопку остановки, услышав тестовый сигнал,
то проверьте - работает ли вообще звуковая система на компьютере.</source>
        <translation>Time is up for this test.

If you never heard the test tone to press the stop button,
please check that the computer's sound is working at all.</translation>
    </message>
    <message>
        <source>1 - Проверка звука</source>
        <translation>1 - Sound check</translation>
    </message>
    <message>
        <source>2 - Старт проверки качества акустической системы!</source>
        <translation>2 - Start the sound system check!</translation>
    </message>
    <message>
        <source>Проведено тестов - %2i (из %2i)</source>
        <translation>Tests done: %2i (of %2i)</translation>
    </message>
    <message>
        <source>Средние границы слышимых частот: от %.2f до %.0f Гц</source>
        <translation>Average range of the frequencies you hear: %.2f to %.0f Hz</translation>
    </message>
    <message>
        <source>Стрелочки  влево/вправо (на клавиатуре управления) - переход к соседним нотам
&lt;SHIFT&gt; стрелочки  влево/вправо - переход к соседней октаве
&lt;CTRL&gt; стрелочки  влево/вправо - переход на 10 центов
&lt;ALT&gt; стрелочки  влево/вправо - переход на 1 цент
Проведено тестов - %2i (из %2i)</source>
        <translation>Left/right arrow keys - move to the next note down or up
&lt;SHIFT&gt; + left/right arrow - move by an octave
&lt;CTRL&gt; + left/right arrow - move by 10 cents
&lt;ALT&gt; + left/right arrow - move by 1 cent
Tests done: %2i (of %2i)</translation>
    </message>
    <message>
        <source>Все тесты завершены. Спасибо!</source>
        <translation>All the tests are done. Thank you!</translation>
    </message>
    <message>
        <source>Имя исследователя</source>
        <translation>Researcher name</translation>
    </message>
    <message>
        <source>Не удалось открыть и записать результаты исследования в указанный Вами файл.
Попробуйте записать его в другое место.</source>
        <translation>The results could not be written to the file you chose.
Please try saving them somewhere else.</translation>
    </message>
    <message>
        <source>Протокол сохранён, но не удалось записать файлы, которые сохраняются вместе с ним:</source>
        <translation>The protocol has been saved, but the files that are saved alongside it could not be written:</translation>
    </message>
    <message>
        <source>

Протокол можно сохранить ещё раз в другое место.</source>
        <translation>

You can save the protocol again somewhere else.</translation>
    </message>
    <message>
        <source>Передайте, пожалуйста, файл

</source>
        <translation>Please send the file

</translation>
    </message>
    <message>
        <source>

с результатами Вашего исследования
</source>
        <translation>

with the results of your session
to </translation>
    </message>
    <message>
        <source>по адресу:
</source>
        <translation>at this address:
</translation>
    </message>
    <message>
        <source>


Еще раз - спасибо за участие в научном исследовании.</source>
        <translation>


Thank you again for taking part in this research study.</translation>
    </message>
    <message>
        <source>руководителю исследования </source>
        <translation>the study's researcher </translation>
    </message>
    <message>
        <source>указанному в инструкции к исследованию</source>
        <translation>the one given in the study's instructions</translation>
    </message>
    <message>
        <source>Не хватает оперативной памяти для нормальной работы программы!

Программу следует прервать</source>
        <translation>There is not enough memory for the program to work properly!

The program should be stopped</translation>
    </message>
    <message>
        <source>Не удалось открыть звуковое устройство.

</source>
        <translation>The sound device could not be opened.

</translation>
    </message>
    <message>
        <source>Ошибка на звуковой плате.

Программу следует прервать.</source>
        <translation>Sound card error.

The program should be stopped.</translation>
    </message>
    <message>
        <source>Не удалось приготовить pWaveHeader - LINE382.

</source>
        <translation>Could not prepare pWaveHeader - LINE382.

</translation>
    </message>
    <message>
        <source>Не удалось добавить звуковой буфер - waveOutAddBuffer.

</source>
        <translation>Could not add a sound buffer - waveOutAddBuffer.

</translation>
    </message>
    <message>
        <source>Не удалось сбросить устройство записи звука - waveOutReset.

</source>
        <translation>Could not reset the sound device - waveOutReset.

</translation>
    </message>
    <message>
        <source>Не удалось закрыть АЦП - waveOutClose.

</source>
        <translation>Could not close the sound device - waveOutClose.

</translation>
    </message>
    <message>
        <source>Ошибка на звуковой плате</source>
        <translation>Sound card error</translation>
    </message>
    <message>
        <source>Не удалось записать звук в файл записи: запись остановлена.

Всё, что было записано до этого места, сохранено в файле. Исследование можно продолжать.

</source>
        <translation>The sound could not be written to the recording file: the recording has stopped.

Everything recorded up to this point is saved in the file. The study can go on.

</translation>
    </message>
    <message>
        <source>Ошибка записи звука</source>
        <translation>Sound recording error</translation>
    </message>
    <message>
        <source>Звуковое устройство перестало работать.

Продолжить исследование нельзя. Ответы можно сохранить клавишей 7.</source>
        <translation>The sound device has stopped working.

The study cannot go on. You can save your answers with key 7.</translation>
    </message>
    <message>
        <source>Звук исследования идёт через звуковой сервер (%s), и его приёмник «%s» работает на частоте %.0f Гц, а не на 96000 Гц.

Сервер пересчитывает каждый стимул на свою частоту, и участник слышит не те отсчёты, что рассчитала программа.</source>
        <translation>The study's sound goes through a sound server (%s), and its sink "%s" runs at %.0f Hz, not at 96000 Hz.

The server resamples every stimulus to its own rate, so the participant does not hear the samples the program computed.</translation>
    </message>
    <message>
        <source> Частоты от %.0f Гц и выше (половина частоты приёмника) прозвучать не могут, в том числе начало нисходящей развёртки от 24000 Гц.</source>
        <translation> Frequencies of %.0f Hz and above (half the sink's rate) cannot be played, including the start of the falling sweep at 24000 Hz.</translation>
    </message>
    <message>
        <source>

Что сделать: настройте звуковой сервер на 96 кГц (PipeWire: default.clock.rate и default.clock.allowed-rates; PulseAudio: default-sample-rate и alternate-sample-rate в daemon.conf) или выберите аппаратное устройство напрямую: sonivex --audio-device ИМЯ (список устройств: sonivex --list-audio-devices).</source>
        <translation>

What to do: set the sound server to 96 kHz (PipeWire: default.clock.rate and default.clock.allowed-rates; PulseAudio: default-sample-rate and alternate-sample-rate in daemon.conf), or choose the hardware device directly: sonivex --audio-device NAME (for the list of devices: sonivex --list-audio-devices).</translation>
    </message>
    <message>
        <source>Звук будет громче допустимого.

По калибровке устройства «%s» от %s пики стимулов достигают %.1f дБ УЗД, а потолок — %.1f дБ УЗД.

Уменьшите громкость и откалибруйте устройство заново (sonivex-calibrate), прежде чем начинать исследование. Потолок задаётся в researcher.ini: [sound] ceiling_db_spl.</source>
        <translation>The sound will be louder than allowed.

By the calibration of the device "%s" of %s, the peaks of the stimuli reach %.1f dB SPL, and the ceiling is %.1f dB SPL.

Turn the volume down and calibrate the device again (sonivex-calibrate) before starting the study. The ceiling is set in researcher.ini: [sound] ceiling_db_spl.</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>Да</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Нет</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>StoreMessages</name>
    <message>
        <source>это не журнал сеансов, а какой-то другой файл%1; он оставлен как есть</source>
        <translation>it is not a session store but some other file%1; it has been left as it is</translation>
    </message>
    <message>
        <source>это база данных другой программы%1; она оставлена как есть</source>
        <translation>it is another program's database%1; it has been left as it is</translation>
    </message>
    <message>
        <source>файл повреждён%1; он оставлен как есть</source>
        <translation>the file is damaged%1; it has been left as it is</translation>
    </message>
    <message>
        <source>он записан более новой версией программы%1; он оставлен как есть</source>
        <translation>it was written by a newer version of the program%1; it has been left as it is</translation>
    </message>
    <message>
        <source>на диске нет места%1</source>
        <translation>the disk is full%1</translation>
    </message>
    <message>
        <source>его не удаётся создать, открыть или записать%1</source>
        <translation>it cannot be created, opened or written%1</translation>
    </message>
    <message>
        <source>Журнал сеансов «%1» недоступен: %2.

Исследование продолжится без него; протокол можно сохранить как обычно.</source>
        <translation>The session store "%1" cannot be used: %2.

The study will go on without it; the protocol can be saved as usual.</translation>
    </message>
    <message>
        <source>ошибка записи (%1)</source>
        <translation>a write failed (%1)</translation>
    </message>
    <message>
        <source>Журнал сеансов «%1» перестал записываться: %2.

Исследование продолжается. Всё, что не записано, хранится в памяти и будет записано, как только это станет возможно; протокол можно сохранить как обычно.</source>
        <translation>The session store "%1" can no longer be written: %2.

The study goes on. Everything not yet written is kept in memory and will be written as soon as possible; the protocol can be saved as usual.</translation>
    </message>
    <message>
        <source>не указан</source>
        <translation>not given</translation>
    </message>
    <message>
        <source>Найден незавершённый сеанс исследования, начатый %1 в %2.
Участник: %3.
Ответов: %4.

Продолжить этот сеанс? Если нет, исследование начнётся заново.</source>
        <translation>An unfinished session of the study was found, started on %1 at %2.
Participant: %3.
Answers: %4.

Continue this session? If not, the study will start again from the beginning.</translation>
    </message>
    <message>
        <source>%1 в %2</source>
        <translation>%1 at %2</translation>
    </message>
    <message>
        <source>Самый новый незавершённый сеанс (начат %1, участник: %2) сейчас идёт в другой программе (компьютер %3, процесс %4); он не предлагается.</source>
        <translation>The newest unfinished session (started on %1, participant: %2) is running in another program right now (computer %3, process %4); it is not offered.</translation>
    </message>
    <message>
        <source>Последний сеанс (начат %1, участник: %2) завершён, но его протокол не был сохранён.

Его файлы можно получить командой
%3
(DIR — папка, куда их записать).</source>
        <translation>The last session (started on %1, participant: %2) was finished, but its protocol was never saved.

Its files can be made with the command
%3
(DIR is the folder to write them to).</translation>
    </message>
</context>
<context>
    <name>Help</name>
    <message>
        <source>Справка не найдена: файл %1 отсутствует.</source>
        <translation>No help found: the file %1 is missing.</translation>
    </message>
    <message>
        <source>Не удалось открыть справку: файл %1.</source>
        <translation>The help could not be opened: the file %1.</translation>
    </message>
</context>
<context>
    <name>CDocument</name>
    <message>
        <source>Не удалось открыть файл
%1

%2</source>
        <translation>The file could not be opened
%1

%2</translation>
    </message>
</context>
<context>
    <name>SessionStartup</name>
    <message>
        <source>Не удалось продолжить незавершённый сеанс из журнала сеансов «%1». Исследование начнётся заново.</source>
        <translation>The unfinished session could not be continued from the session store "%1". The study will start again from the beginning.</translation>
    </message>
</context>
</TS>
