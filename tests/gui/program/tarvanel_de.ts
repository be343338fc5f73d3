<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>mainWindow</name>
    <message>
        <source>E&amp;xit</source>
        <translation>B&amp;eenden</translation>
    </message>
</context>
<context>
    <name>clMainWindow</name>
    <message>
        <source>Play</source>
        <translation>Wiedergabe</translation>
    </message>
</context>
</TS>
