<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru" sourcelanguage="en">
<context>
    <name>IDR_MAINFRAME</name>
    <message>
        <source>&amp;File</source>
        <translation>Файл (&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Save	Ctrl+S</source>
        <translation>Сохранить (&amp;S)	Ctrl+S</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>Выход (&amp;X)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>Справка (&amp;H)</translation>
    </message>
    <message>
        <source>&amp;Help Topics</source>
        <translation>Вызов справки (&amp;H)</translation>
    </message>
    <message>
        <source>&amp;About Sonivex...</source>
        <translation>О программе Sonivex (&amp;A)...</translation>
    </message>
</context>
<context>
    <name>IDD_ABOUTBOX</name>
    <message>
        <source>About Sonivex</source>
        <translation>О программе Sonivex</translation>
    </message>
    <message>
        <source>Sonivex Version 1.0</source>
        <translation>Sonivex, версия 1.0</translation>
    </message>
    <message>
        <source>Copyright (C) 2025</source>
        <translation>© 2025</translation>
    </message>
</context>
<context>
    <name>CDocTemplate</name>
    <message>
        <source>Untitled</source>
        <translation>Без имени</translation>
    </message>
</context>
<context>
    <name>CSonivexView</name>
    <message>
        <source>Excel Files (*.xls)||</source>
        <translation>Файлы Excel (*.xls)||</translation>
    </message>
</context>
<context>
    <name>QAbstractFileIconProvider</name>
    <message>
        <source>Folder</source>
        <translation>Папка</translation>
    </message>
    <message>
        <source>Drive</source>
        <translation>Диск</translation>
    </message>
    <message>
        <source>%1 File</source>
        <translation>Файл %1</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Файл</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Неизвестно</translation>
    </message>
</context>
</TS>
