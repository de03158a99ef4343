<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>BRASKEL</name>
    <message>
        <source>TALVERON.TXT自身からｲﾝﾃﾞｯｸｽは作れません</source>
        <translation>TALVERON.TXT itself cannot be indexed</translation>
    </message>
    <message>
        <source>%1 にｴﾝﾄﾘがありません</source>
        <translation>No entries in %1</translation>
    </message>
    <message>
        <source>Talveron.txt Maker</source>
        <translation>Talveron.txt Maker</translation>
    </message>
    <message>
        <source>Case of QOX&apos;s Codelist.ini</source>
        <translation>Case of QOX&apos;s Codelist.ini</translation>
    </message>
    <message>
        <source>ｺｰﾄﾞﾘｽﾄをﾄﾞﾛｯﾌﾟするか Ctrl+O で開くと、隣に TALVERON.TXT を書きます</source>
        <translation>Drop a code list here or open one with Ctrl+O to write TALVERON.TXT beside it</translation>
    </message>
    <message>
        <source>ｺｰﾄﾞﾘｽﾄを開く</source>
        <translation>Open Code List</translation>
    </message>
</context>
<context>
    <name>PLAVE</name>
    <message>
        <source>%1 がありません</source>
        <translation>%1 is missing</translation>
    </message>
    <message>
        <source>%1 の位置が違います</source>
        <translation>%1 is out of place</translation>
    </message>
    <message>
        <source>%1 のｻｲｽﾞが違います</source>
        <translation>%1 has the wrong size</translation>
    </message>
    <message>
        <source>合計ｻｲｽﾞが %1 と違います</source>
        <translation>The total size does not match %1</translation>
    </message>
    <message>
        <source>%1 がﾘｽﾄにありません</source>
        <translation>%1 is not in the list</translation>
    </message>
    <message>
        <source>PLAVE  リストの順番でファイルを結合</source>
        <translation>PLAVE  Join files in list order</translation>
    </message>
    <message>
        <source>結合するﾌｧｲﾙ</source>
        <translation>Files to join</translation>
    </message>
    <message>
        <source>結合して保存</source>
        <translation>Join and Save</translation>
    </message>
    <message>
        <source>PATH順にソート</source>
        <translation>Sort by Path</translation>
    </message>
    <message>
        <source>上に移動</source>
        <translation>Move Up</translation>
    </message>
    <message>
        <source>下に移動</source>
        <translation>Move Down</translation>
    </message>
    <message>
        <source>削除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙを追加</source>
        <translation>Add Files</translation>
    </message>
    <message>
        <source>上書きしますか?</source>
        <translation>The file already exists. Overwrite it?</translation>
    </message>
    <message>
        <source>はい(&amp;Y)</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>いいえ(&amp;N)</source>
        <translation>&amp;No</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>分割ﾌｧｲﾙに問題があります:</source>
        <translation>The split file has problems:</translation>
    </message>
    <message>
        <source>ほか %1 件</source>
        <translation>and %1 more</translation>
    </message>
    <message>
        <source>結合しますか?</source>
        <translation>Join anyway?</translation>
    </message>
    <message>
        <source>結合して保存</source>
        <comment>progress</comment>
        <translation>Joining and saving…</translation>
    </message>
    <message>
        <source>ﾁｪｯｸｻﾑが一致しました: %1</source>
        <translation>Checksums matched: %1</translation>
    </message>
    <message>
        <source>%1% (%2 of %3 MiB)</source>
        <translation>%1% (%2 of %3 MiB)</translation>
    </message>
    <message>
        <source>%1 MiB</source>
        <translation>%1 MiB</translation>
    </message>
    <message>
        <source>%1 のﾁｪｯｸｻﾑが一致しません</source>
        <translation>The checksum of %1 does not match</translation>
    </message>
</context>
<context>
    <name>RUXMOD</name>
    <message>
        <source>RUXMOD  Super Famicom用コードをPS-PAR準拠に変換</source>
        <translation>RUXMOD  Super Famicom codes to PS-PAR</translation>
    </message>
    <message>
        <source>ｺｰﾄﾞ</source>
        <translation>Codes</translation>
    </message>
    <message>
        <source>変換</source>
        <translation>Convert</translation>
    </message>
</context>
<context>
    <name>platform</name>
    <message>
        <source>%1がﾓｼﾞｭｰﾙ %2 の
%3 で発生しました。
%4%5
</source>
        <translation>%1 occurred in module %2
at %3.
%4%5
</translation>
    </message>
    <message>
        <source>ｱﾌﾟﾘｹｰｼｮﾝ ｴﾗｰ</source>
        <translation>Application Error</translation>
    </message>
    <message>
        <source>I/O ｴﾗｰ (%1)</source>
        <translation>I/O error (%1)</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙが見つかりません</source>
        <translation>File not found</translation>
    </message>
    <message>
        <source>不正なﾌｧｲﾙ名です</source>
        <translation>Invalid file name</translation>
    </message>
    <message>
        <source>ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます</source>
        <translation>Too many open files</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙへのｱｸｾｽが拒否されました</source>
        <translation>Access denied</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙの末尾以降を読み込みました</source>
        <translation>Read past the end of the file</translation>
    </message>
    <message>
        <source>ﾃﾞｨｽｸがいっぱいです</source>
        <translation>Disk full</translation>
    </message>
    <message>
        <source>入力値が数値ではありません</source>
        <translation>Input is not a number</translation>
    </message>
    <message>
        <source>ﾒﾓﾘが足りません</source>
        <translation>Out of memory</translation>
    </message>
</context>
</TS>
