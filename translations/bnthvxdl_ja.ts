<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name></name>
    <message id="button_reconnect">
        <source>&amp;Reconnect</source>
        <translation>再接続(&amp;R)</translation>
    </message>
    <message id="Disconnect">
        <source>Disconnected</source>
        <translation>未接続</translation>
    </message>
    <message id="label_poweron_message">
        <source>Connect the BX340 with its USB cable and switch it on.</source>
        <translation>BX340 を USB ケーブルで接続し、電源を入れてください。</translation>
    </message>
    <message id="open_serial_port">
        <source>Opening the serial port...</source>
        <translation>シリアルポートを開いています...</translation>
    </message>
    <message id="initial_error">
        <source>The serial port could not be set up. Unplug the instrument and plug it in again.</source>
        <translation>シリアルポートを設定できませんでした。機器を抜いて、もう一度接続してください。</translation>
    </message>
    <message id="label_recorded_voice">
        <source>Recorded voice</source>
        <translation>録音した音声</translation>
    </message>
    <message id="button_download_voice">
        <source>Download &amp;voice</source>
        <translation>音声をダウンロード(&amp;V)</translation>
    </message>
    <message id="label_dive_log">
        <source>Dive log</source>
        <translation>ダイブログ</translation>
    </message>
    <message id="button_download_log">
        <source>Download dive &amp;log</source>
        <translation>ダイブログをダウンロード(&amp;L)</translation>
    </message>
    <message id="label_index_search_range">
        <source>&amp;Show entries from the last</source>
        <translation>表示する期間(&amp;S)</translation>
    </message>
    <message id="comboBox_index_search_range0">
        <source>1 month</source>
        <translation>1 か月</translation>
    </message>
    <message id="comboBox_index_search_range1">
        <source>3 months</source>
        <translation>3 か月</translation>
    </message>
    <message id="comboBox_index_search_range2">
        <source>6 months</source>
        <translation>6 か月</translation>
    </message>
    <message id="comboBox_index_search_range3">
        <source>1 year</source>
        <translation>1 年</translation>
    </message>
    <message id="comboBox_index_search_range4">
        <source>2 years</source>
        <translation>2 年</translation>
    </message>
    <message id="comboBox_index_search_range5">
        <source>5 years</source>
        <translation>5 年</translation>
    </message>
    <message id="target_model_error">
        <source>This instrument is not a BX340.</source>
        <translation>この機器は BX340 ではありません。</translation>
    </message>
    <message id="link_no_reply">
        <source>The instrument does not answer. Press Reconnect, or unplug it and plug it in again.</source>
        <translation>機器が応答しません。「再接続」を押すか、機器を抜いてもう一度差し込んでください。</translation>
    </message>
    <message id="link_bad_reply">
        <source>The instrument's answer could not be read. Press Reconnect, or unplug it and plug it in again.</source>
        <translation>機器の応答を読み取れませんでした。「再接続」を押すか、機器を抜いてもう一度差し込んでください。</translation>
    </message>
    <message id="download_complete">
        <source>Download complete.
</source>
        <translation>ダウンロードが完了しました。
</translation>
    </message>
    <message id="recive_fail">
        <source>The download failed. Please try again.</source>
        <translation>ダウンロードに失敗しました。もう一度お試しください。</translation>
    </message>
    <message id="staging_busy">
        <source>Another download into this folder is running. Nothing was saved; try again when it has ended.</source>
        <translation>このフォルダーには別のダウンロードが実行中です。何も保存していません。終わってからもう一度お試しください。</translation>
    </message>
    <message id="retry_recive_fail">
        <source>The download failed after several retries. Switch the instrument off and on, then try again.</source>
        <translation>再試行してもダウンロードできませんでした。機器の電源を入れ直してから、もう一度お試しください。</translation>
    </message>
    <message id="save_fail">
        <source>The file could not be saved. Check the free space in your Downloads folder.
</source>
        <translation>ファイルを保存できませんでした。ダウンロードフォルダの空き容量を確認してください。
</translation>
    </message>
    <message id="save_fail_reason">
        <source>The file could not be saved: %1
</source>
        <translation>ファイルを保存できませんでした: %1
</translation>
    </message>
    <message id="voice_retry_status">
        <source>Fetching the clip again (try %1 of 2)…</source>
        <translation>音声データを再取得しています（%1 / 2 回目）…</translation>
    </message>
    <message id="benthovox_already_exist">
        <source>A BX340 is already connected. Unplug it, start the application again, then plug the instrument in.</source>
        <translation>BX340 がすでに接続されています。機器を抜いてアプリケーションを起動し直してから、接続してください。</translation>
    </message>
    <message id="Could not save changes while quitting. Quit anyway?">
        <source>Could not save changes while quitting. Quit anyway?</source>
        <translation>終了時に変更を保存できませんでした。終了しますか?</translation>
    </message>
    <message id="Quitting now will lose any changes you have made since the last successful save">
        <source>Quitting now will lose any changes you have made since the last successful save</source>
        <translation>今終了すると、最後に保存してからの変更はすべて失われます</translation>
    </message>
    <message id="Quit anyway">
        <source>Quit anyway</source>
        <translation>終了する</translation>
    </message>
    <message id="Cancel">
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message id="menu_file">
        <source>&amp;File</source>
        <translation>ファイル(&amp;F)</translation>
    </message>
    <message id="menu_save">
        <source>&amp;Save</source>
        <translation>保存(&amp;S)</translation>
    </message>
    <message id="menu_quit">
        <source>&amp;Quit</source>
        <translation>終了(&amp;Q)</translation>
    </message>
    <message id="menu_instrument">
        <source>&amp;Instrument</source>
        <translation>機器(&amp;I)</translation>
    </message>
    <message id="menu_plug_simulator">
        <source>&amp;Plug in simulated instrument</source>
        <translation>模擬機器を接続(&amp;P)</translation>
    </message>
    <message id="menu_unplug_simulator">
        <source>&amp;Unplug simulated instrument</source>
        <translation>模擬機器を取り外す(&amp;U)</translation>
    </message>
    <message id="serial_permission_hint">
        <source>You may not open the instrument&apos;s port. Install the udev rule 70-bnthvxdl.rules or add yourself to the dialout group, then log out and in again and plug the instrument in again (see man bnthvxdl or /usr/share/doc/bnthvxdl/README.Debian).</source>
        <translation>機器のポートを開く権限がありません。udev ルール 70-bnthvxdl.rules をインストールするか、ご自身を dialout グループに追加してから、ログアウトして再度ログインし、機器を接続し直してください（man bnthvxdl または /usr/share/doc/bnthvxdl/README.Debian を参照）。</translation>
    </message>
    <message id="serial_busy_hint">
        <source>Another program is using the instrument&apos;s port. Close it (or stop ModemManager) and plug the instrument in again (see man bnthvxdl or /usr/share/doc/bnthvxdl/README.Debian).</source>
        <translation>別のプログラムが機器のポートを使用しています。そのプログラムを終了して（または ModemManager を停止して）から、機器を接続し直してください（man bnthvxdl または /usr/share/doc/bnthvxdl/README.Debian を参照）。</translation>
    </message>
    <message id="menu_help">
        <source>&amp;Help</source>
        <translation>ヘルプ(&amp;H)</translation>
    </message>
    <message id="menu_about">
        <source>&amp;About Bnthvxdl</source>
        <translation>Bnthvxdl について(&amp;A)</translation>
    </message>
    <message id="about_title">
        <source>About Bnthvxdl</source>
        <translation>Bnthvxdl について</translation>
    </message>
    <message id="about_description">
        <source>Saves the voice clips and dive logs of a BX340 diving instrument on this computer.</source>
        <translation>BX340 ダイビング機器の音声とダイブログをこのコンピューターに保存します。</translation>
    </message>
    <message id="about_instrument">
        <source>Connected instrument</source>
        <translation>接続中の機器</translation>
    </message>
    <message id="about_model">
        <source>Model</source>
        <translation>機種</translation>
    </message>
    <message id="about_firmware">
        <source>Firmware</source>
        <translation>ファームウェア</translation>
    </message>
    <message id="about_serial">
        <source>Serial number</source>
        <translation>シリアル番号</translation>
    </message>
    <message id="about_no_instrument">
        <source>No instrument is connected.</source>
        <translation>機器は接続されていません。</translation>
    </message>
    <message id="accessible_progress">
        <source>Voice download progress</source>
        <translation>音声ダウンロードの進み具合</translation>
    </message>
    <message id="accessible_picture">
        <source>Picture of the BX340</source>
        <translation>BX340 の写真</translation>
    </message>
    <message id="dive_pane_name">
        <source>Dive</source>
        <translation>ダイブ</translation>
    </message>
    <message id="dive_chart_name">
        <source>Dive profile: depth and temperature over time</source>
        <translation>ダイブプロファイル: 時間ごとの水深と水温</translation>
    </message>
    <message id="dive_chart_missing">
        <source>The dive's chart cannot be shown: %1</source>
        <translation>ダイブのグラフを表示できません: %1</translation>
    </message>
    <message id="dive_not_saved">
        <source>This dive is not saved on this computer yet.</source>
        <translation>このダイブはまだこのコンピューターに保存されていません。</translation>
    </message>
    <message id="dive_download">
        <source>Download this dive</source>
        <translation>このダイブをダウンロード</translation>
    </message>
    <message id="dive_series_depth">
        <source>Depth</source>
        <translation>水深</translation>
    </message>
    <message id="dive_series_temperature">
        <source>Temperature</source>
        <translation>水温</translation>
    </message>
    <message id="dive_series_warnings">
        <source>Warnings</source>
        <translation>警告</translation>
    </message>
    <message id="dive_series_clips">
        <source>Voice clips</source>
        <translation>音声クリップ</translation>
    </message>
    <message id="dive_axis_time">
        <source>Time (min)</source>
        <translation>時間 (分)</translation>
    </message>
    <message id="dive_axis_depth">
        <source>Depth (m)</source>
        <translation>水深 (m)</translation>
    </message>
    <message id="dive_axis_temperature">
        <source>Temperature (°C)</source>
        <translation>水温 (°C)</translation>
    </message>
    <message id="dive_summary_max_depth">
        <source>Max depth</source>
        <translation>最大水深</translation>
    </message>
    <message id="dive_summary_average_depth">
        <source>Average depth</source>
        <translation>平均水深</translation>
    </message>
    <message id="dive_summary_dive_time">
        <source>Dive time</source>
        <translation>潜水時間</translation>
    </message>
    <message id="dive_summary_lowest_temperature">
        <source>Lowest temperature</source>
        <translation>最低水温</translation>
    </message>
    <message id="dive_summary_warnings">
        <source>Warnings</source>
        <translation>警告</translation>
    </message>
    <message id="dive_value_depth">
        <source>%1 m</source>
        <translation>%1 m</translation>
    </message>
    <message id="dive_value_minutes">
        <source>%1 min</source>
        <translation>%1 分</translation>
    </message>
    <message id="dive_value_temperature">
        <source>%1 °C</source>
        <translation>%1 °C</translation>
    </message>
    <message id="dive_value_none">
        <source>None</source>
        <translation>なし</translation>
    </message>
    <message id="dive_clips_heading">
        <source>Voice clips on this dive:</source>
        <translation>このダイブの音声クリップ:</translation>
    </message>
    <message id="dive_clip_play">
        <source>Play clip at %1: %2</source>
        <translation>%1 のクリップを再生: %2</translation>
    </message>
    <message id="dive_clip_download">
        <source>Download clip at %1 (not saved): %2</source>
        <translation>%1 のクリップをダウンロード (未保存): %2</translation>
    </message>
    <message id="dive_warning_slow">
        <source>Ascent too fast</source>
        <translation>浮上速度超過</translation>
    </message>
    <message id="dive_warning_deco">
        <source>Decompression stop</source>
        <translation>減圧停止</translation>
    </message>
    <message id="dive_warning_deco_depth">
        <source>Above the decompression stop depth</source>
        <translation>減圧停止深度より浅い</translation>
    </message>
    <message id="dive_warning_po2">
        <source>Oxygen partial pressure</source>
        <translation>酸素分圧</translation>
    </message>
    <message id="dive_warning_o2">
        <source>Oxygen exposure</source>
        <translation>酸素暴露</translation>
    </message>
    <message id="dive_warning_max_depth">
        <source>Maximum depth</source>
        <translation>最大深度</translation>
    </message>
    <message id="dive_warning_out_of_range">
        <source>Out of range</source>
        <translation>範囲外</translation>
    </message>
    <message id="playback_play">
        <source>Play</source>
        <translation>再生</translation>
    </message>
    <message id="playback_stop">
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message id="playback_position_name">
        <source>Playback position</source>
        <translation>再生位置</translation>
    </message>
    <message id="playback_not_saved">
        <source>Save the clip first to play it.</source>
        <translation>再生するには先にクリップを保存してください。</translation>
    </message>
    <message id="clip_play_missing_file">
        <source>The clip's file cannot be read. Download the clip again.</source>
        <translation>クリップのファイルを読み込めません。クリップをもう一度ダウンロードしてください。</translation>
    </message>
    <message id="clip_play_no_audio_device">
        <source>No sound output is available. Connect a sound device or start the sound server, then press Play again.</source>
        <translation>音声出力がありません。音声デバイスを接続するかサウンドサーバーを起動してから、もう一度「再生」を押してください。</translation>
    </message>
    <message id="clip_play_failed">
        <source>The clip could not be played.</source>
        <translation>クリップを再生できませんでした。</translation>
    </message>
    <message id="dive_none_selected">
        <source>Select a dive in the dive log list to see its profile here.</source>
        <translation>ダイブログの一覧でダイブを選ぶと、ここにプロファイルが表示されます。</translation>
    </message>
    <message id="dive_unreadable">
        <source>The saved file of this dive cannot be read (%1). Download the dive again.</source>
        <translation>このダイブの保存ファイルを読み込めません（%1）。ダイブをもう一度ダウンロードしてください。</translation>
    </message>
    <message id="dive_download_unavailable">
        <source>The dive cannot be downloaded now. Wait until the current transfer has ended, or press Reconnect.</source>
        <translation>今はダイブをダウンロードできません。現在の転送が終わるまで待つか、再接続を押してください。</translation>
    </message>
    <message id="clip_download_offer">
        <source>This clip is not saved yet. Download it now?</source>
        <translation>このクリップはまだ保存されていません。今すぐダウンロードしますか？</translation>
    </message>
    <message id="clip_download_yes">
        <source>Download</source>
        <translation>ダウンロード</translation>
    </message>
    <message id="clip_download_no">
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message id="clip_download_unavailable">
        <source>The clip cannot be downloaded now. Wait until the current transfer has ended, or press Reconnect.</source>
        <translation>今はクリップをダウンロードできません。現在の転送が終わるまで待つか、再接続を押してください。</translation>
    </message>
    <message id="voice_row_dive">
        <source>Recorded during the dive of %1</source>
        <translation>ダイブ %1 の間に録音</translation>
    </message>
    <message id="menu_export_logbook">
        <source>&amp;Export logbook…</source>
        <translation>ログブックを書き出す(&amp;E)…</translation>
    </message>
    <message id="menu_export_dive">
        <source>Export this &amp;dive…</source>
        <translation>このダイブを書き出す(&amp;D)…</translation>
    </message>
    <message id="export_dialog_title">
        <source>Export logbook</source>
        <translation>ログブックの書き出し</translation>
    </message>
    <message id="export_dialog_filter">
        <source>UDDF logbook (*.uddf)</source>
        <translation>UDDF ログブック (*.uddf)</translation>
    </message>
    <message id="export_done_title">
        <source>The logbook was exported.</source>
        <translation>ログブックを書き出しました。</translation>
    </message>
    <message id="export_done">
        <source>Written to %4:
Dives: %1
Clips: %2 (%3 of them on their dives)</source>
        <translation>%4 に書き出しました。
ダイブ: %1 件
クリップ: %2 件（うちダイブに関連付け %3 件）</translation>
    </message>
    <message id="export_failed_title">
        <source>The logbook could not be exported.</source>
        <translation>ログブックを書き出せませんでした。</translation>
    </message>
    <message id="export_failed">
        <source>%1
Check the folder and try again.</source>
        <translation>%1
フォルダーを確認して、もう一度お試しください。</translation>
    </message>
    <message id="export_skipped">
        <source>These files could not be read and were left out:</source>
        <translation>次のファイルは読み込めなかったため除外しました:</translation>
    </message>
    <message id="cli_waiting_for_instrument">
        <source>waiting for an instrument (USB %1)...</source>
        <translation>機器の接続を待っています (USB %1)...</translation>
    </message>
    <message id="cli_port_closed_identifying">
        <source>the instrument's port closed while identifying it</source>
        <translation>機器の識別中に機器のポートが閉じられました</translation>
    </message>
    <message id="cli_port_closed_listing">
        <source>the instrument's port closed while reading its lists</source>
        <translation>一覧の読み込み中に機器のポートが閉じられました</translation>
    </message>
    <message id="cli_port_closed_voice">
        <source>the instrument's port closed while downloading voice row %1</source>
        <translation>音声一覧 %1 行目のダウンロード中に機器のポートが閉じられました</translation>
    </message>
    <message id="cli_port_closed_log">
        <source>the instrument's port closed while downloading log row %1</source>
        <translation>ログ一覧 %1 行目のダウンロード中に機器のポートが閉じられました</translation>
    </message>
    <message id="cli_port_closed_idle">
        <source>the instrument's port closed between downloads</source>
        <translation>ダウンロードの合間に機器のポートが閉じられました</translation>
    </message>
    <message id="cli_not_identified_kind">
        <source>the instrument was not identified: its reply to "#kind" names another model</source>
        <translation>機器を識別できませんでした: "#kind" への応答が別の機種を示しています</translation>
    </message>
    <message id="cli_not_identified_detail">
        <source>the instrument was not identified: its reply to "#detail" was not understood</source>
        <translation>機器を識別できませんでした: "#detail" への応答を解釈できません</translation>
    </message>
    <message id="cli_not_identified_gser">
        <source>the instrument was not identified: its reply to "#gser" was not understood</source>
        <translation>機器を識別できませんでした: "#gser" への応答を解釈できません</translation>
    </message>
    <message id="cli_not_identified">
        <source>the instrument was not identified</source>
        <translation>機器を識別できませんでした</translation>
    </message>
    <message id="cli_disconnected_listing">
        <source>the instrument disconnected while its lists were read</source>
        <translation>一覧の読み込み中に機器が切断されました</translation>
    </message>
    <message id="cli_disconnected_pending">
        <source>the instrument disconnected; %1 download(s) not started</source>
        <translation>機器が切断されました。%1 件のダウンロードは開始されていません</translation>
    </message>
    <message id="cli_downloads_not_saved">
        <source>%1 download(s) not saved</source>
        <translation>%1 件のダウンロードは保存されていません</translation>
    </message>
    <message id="cli_folders_not_made">
        <source>the download folders could not be made: name a writable folder with --downloads DIR</source>
        <translation>ダウンロード用のフォルダーを作成できませんでした。--downloads DIR で書き込めるフォルダーを指定してください</translation>
    </message>
    <message id="cli_stopped_by_signal">
        <source>%1: stopped</source>
        <translation>%1: 停止しました</translation>
    </message>
    <message id="button_download_all_voice">
        <source>All &amp;new clips</source>
        <translation>新着クリップ(&amp;N)</translation>
    </message>
    <message id="button_download_all_log">
        <source>All ne&amp;w dives</source>
        <translation>新着ダイブ(&amp;W)</translation>
    </message>
    <message id="button_stop_batch">
        <source>S&amp;top</source>
        <translation>停止(&amp;T)</translation>
    </message>
    <message id="accessible_batch_progress">
        <source>Download all new: progress</source>
        <translation>一括ダウンロードの進行状況</translation>
    </message>
    <message id="row_saved">
        <source>saved</source>
        <translation>保存済み</translation>
    </message>
    <message id="menu_download">
        <source>&amp;Download</source>
        <translation>ダウンロード(&amp;D)</translation>
    </message>
    <message id="menu_download_all_voice">
        <source>All New &amp;Clips</source>
        <translation>新しいクリップをすべて(&amp;C)</translation>
    </message>
    <message id="menu_download_all_log">
        <source>All New D&amp;ives</source>
        <translation>新しいダイブをすべて(&amp;I)</translation>
    </message>
    <message id="menu_download_all">
        <source>&amp;Everything New</source>
        <translation>新しいものをすべて(&amp;E)</translation>
    </message>
    <message id="menu_stop_batch">
        <source>&amp;Stop After This Item</source>
        <translation>この項目の後で停止(&amp;S)</translation>
    </message>
    <message id="batch_progress_clip">
        <source>Clip %1 of %2</source>
        <translation>クリップ %1 / %2</translation>
    </message>
    <message id="batch_progress_dive">
        <source>Dive %1 of %2</source>
        <translation>ダイブ %1 / %2</translation>
    </message>
    <message id="batch_nothing_new">
        <source>Nothing new to download: every listed clip and dive is already saved.</source>
        <translation>新しくダウンロードするものはありません。一覧のクリップとダイブはすべて保存済みです。</translation>
    </message>
    <message id="batch_summary_stopped">
        <source>Stopped after the current item.</source>
        <translation>現在の項目の後で停止しました。</translation>
    </message>
    <message id="batch_summary_link_lost">
        <source>The instrument was disconnected. Plug it in again and download the rest with All new clips and All new dives.</source>
        <translation>機器の接続が切れました。もう一度接続し、残りは「新着クリップ」「新着ダイブ」でダウンロードしてください。</translation>
    </message>
    <message id="batch_summary_clips">
        <source>Clips: %1 saved, %2 failed.</source>
        <translation>クリップ：%1 件保存、%2 件失敗。</translation>
    </message>
    <message id="batch_summary_dives">
        <source>Dives: %1 saved, %2 failed.</source>
        <translation>ダイブ：%1 件保存、%2 件失敗。</translation>
    </message>
    <message id="batch_summary_not_run">
        <source>%1 not downloaded.</source>
        <translation>%1 件は未ダウンロードです。</translation>
    </message>
    <message id="batch_summary_failure">
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message id="batch_link_lost_reason">
        <source>The instrument was disconnected.</source>
        <translation>機器の接続が切れました。</translation>
    </message>
    <message id="batch_quit_refused">
        <source>New clips and dives are being downloaded. Press Stop (Esc) to end after the current item, then quit.</source>
        <translation>新しいクリップとダイブをダウンロード中です。「停止」(Esc) を押すと現在の項目の後で終わります。その後で終了してください。</translation>
    </message>
    <message id="export_progress">
        <source>Exporting the logbook…</source>
        <translation>ログブックを書き出しています…</translation>
    </message>
    <message id="export_cancel">
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message id="export_busy">
        <source>Another export into this file is running.</source>
        <translation>このファイルへの別の書き出しが実行中です。</translation>
    </message>
    <message id="tab_pages_name">
        <source>Pages of the window</source>
        <translation>ウィンドウのページ</translation>
    </message>
    <message id="tab_instrument">
        <source>Instrument</source>
        <translation>本体</translation>
    </message>
    <message id="tab_logbook">
        <source>Logbook</source>
        <translation>ログブック</translation>
    </message>
    <message id="logbook_reading">
        <source>Reading the saved dives and clips…</source>
        <translation>保存したダイブとクリップを読み込んでいます…</translation>
    </message>
    <message id="logbook_totals">
        <source>Dives: %1   Hours under water: %2   Deepest: %3 m   Longest: %4 min   Clips: %5</source>
        <translation>ダイブ: %1 本   潜水時間: %2 時間   最大深度: %3 m   最長: %4 分   クリップ: %5 件</translation>
    </message>
    <message id="logbook_totals_name">
        <source>Logbook totals</source>
        <translation>ログブックの合計</translation>
    </message>
    <message id="logbook_list_name">
        <source>Saved dives and clips</source>
        <translation>保存したダイブとクリップ</translation>
    </message>
    <message id="logbook_column_date">
        <source>Date</source>
        <translation>日付</translation>
    </message>
    <message id="logbook_column_time">
        <source>Time</source>
        <translation>時刻</translation>
    </message>
    <message id="logbook_column_dive_time">
        <source>Dive time</source>
        <translation>潜水時間</translation>
    </message>
    <message id="logbook_column_max_depth">
        <source>Max depth</source>
        <translation>最大深度</translation>
    </message>
    <message id="logbook_minutes">
        <source>%1 min</source>
        <translation>%1 分</translation>
    </message>
    <message id="logbook_metres">
        <source>%1 m</source>
        <translation>%1 m</translation>
    </message>
    <message id="logbook_clip">
        <source>Clip %1</source>
        <translation>クリップ %1</translation>
    </message>
    <message id="logbook_no_dive">
        <source>Clips of no dive</source>
        <translation>ダイブ外のクリップ</translation>
    </message>
    <message id="logbook_unreadable">
        <source>cannot be read</source>
        <translation>読み込めません</translation>
    </message>
    <message id="export_dive_dialog_title">
        <source>Export this dive</source>
        <translation>このダイブの書き出し</translation>
    </message>
    <message id="export_dive_done_title">
        <source>The dive was exported.</source>
        <translation>ダイブを書き出しました。</translation>
    </message>
    <message id="export_dive_failed_title">
        <source>The dive could not be exported.</source>
        <translation>ダイブを書き出せませんでした。</translation>
    </message>
    <message id="link_lost_download">
        <source>The instrument was disconnected during the download. Plug it in again, then start the download again.</source>
        <translation>ダウンロード中に機器の接続が切れました。もう一度接続してから、ダウンロードをやり直してください。</translation>
    </message>
    <message id="link_lost_identification">
        <source>The instrument was disconnected while it was being identified. Plug it in again.</source>
        <translation>機器の確認中に接続が切れました。もう一度接続してください。</translation>
    </message>
    <message id="link_lost_voice_index">
        <source>The instrument was disconnected while its voice clips were being listed. Plug it in again to list them.</source>
        <translation>音声クリップの一覧を読み込んでいる途中で接続が切れました。もう一度接続すると一覧を読み込みます。</translation>
    </message>
    <message id="link_lost_dive_walk">
        <source>The instrument was disconnected while its dives were being listed. Plug it in again to list them.</source>
        <translation>ダイブログの一覧を読み込んでいる途中で接続が切れました。もう一度接続すると一覧を読み込みます。</translation>
    </message>
    <message id="menu_open_downloads">
        <source>Open the &amp;Downloads Folder</source>
        <translation>ダウンロードフォルダを開く(&amp;D)</translation>
    </message>
    <message id="menu_open_manual">
        <source>&amp;Read the Manual</source>
        <translation>説明書を読む(&amp;R)</translation>
    </message>
    <message id="open_failed">
        <source>%1 could not be opened. Open it from your file manager.</source>
        <translation>%1 を開けませんでした。ファイルマネージャーから開いてください。</translation>
    </message>
    <message id="status_saved">
        <source>Everything is saved: each download is written to its file as soon as it is complete.</source>
        <translation>すべて保存済みです。ダウンロードはそれぞれ完了した時点でファイルに保存されます。</translation>
    </message>
    <message id="cli_batch_not_run">
        <source>%1 item(s) not started</source>
        <translation>%1 件の項目は開始されませんでした</translation>
    </message>
    <message id="cli_timed_out">
        <source>timed out: nothing moved for %1 s</source>
        <translation>タイムアウト: %1 秒間進行がありません</translation>
    </message>
    <message id="cli_timed_out_transfer">
        <source>while downloading %1</source>
        <translation>%1 をダウンロード中</translation>
    </message>
    <message id="cli_timed_out_waiting">
        <source>while waiting for an instrument</source>
        <translation>機器を待っている間</translation>
    </message>
    <message id="cli_timed_out_identifying">
        <source>while identifying the instrument</source>
        <translation>機器を識別している間</translation>
    </message>
    <message id="cli_timed_out_listing">
        <source>while reading its lists</source>
        <translation>一覧を読み込んでいる間</translation>
    </message>
    <message id="cli_timed_out_between">
        <source>between downloads</source>
        <translation>ダウンロードの合間</translation>
    </message>
    <message id="cli_not_answering">
        <source>the instrument does not answer "#kind"</source>
        <translation>機器が "#kind" に応答しません</translation>
    </message>
    <message id="usage_unknown_option">
        <source>unknown option %1</source>
        <translation>不明なオプション %1</translation>
    </message>
    <message id="usage_needs_value">
        <source>%1 needs a value</source>
        <translation>%1 には値が必要です</translation>
    </message>
    <message id="usage_unexpected_argument">
        <source>unexpected argument "%1"</source>
        <translation>予期しない引数 "%1"</translation>
    </message>
    <message id="usage_only_with">
        <source>%1 applies only with %2</source>
        <translation>%1 は %2 の場合にのみ使えます</translation>
    </message>
    <message id="usage_takes_no_value">
        <source>%1 takes no value</source>
        <translation>%1 は値を取りません</translation>
    </message>
    <message id="usage_ambiguous_option">
        <source>ambiguous option %1</source>
        <translation>あいまいなオプション %1</translation>
    </message>
    <message id="usage_try_help">
        <source>Try "%1 --help" for the options.</source>
        <translation>オプションは "%1 --help" で確認できます。</translation>
    </message>
    <message id="output_not_written">
        <source>standard output could not be written</source>
        <translation>標準出力に書き込めませんでした</translation>
    </message>
    <message id="save_fail_free_space">
        <source>Free some space in %1 and download again.</source>
        <translation>%1 の空き容量を増やしてから、もう一度ダウンロードしてください。</translation>
    </message>
    <message id="save_fail_permission">
        <source>Make %1 writable for you and download again.</source>
        <translation>%1 に書き込めるようにしてから、もう一度ダウンロードしてください。</translation>
    </message>
    <message id="clip_kept_at">
        <source>The whole clip was kept in %1.</source>
        <translation>クリップ全体は %1 に保存されています。</translation>
    </message>
    <message id="no_system_log">
        <source>no system log here (/dev/log is missing): log lines are not kept; --verbose shows them on standard error</source>
        <translation>ここにはシステムログがありません (/dev/log がありません): ログ行は保存されません。--verbose で標準エラー出力に表示されます</translation>
    </message>
    <message id="usage_bad_usb_id">
        <source>%1 takes a hexadecimal USB ID, not "%2"</source>
        <translation>%1 には 16 進数の USB ID を指定してください ("%2" は使えません)</translation>
    </message>
    <message id="usage_exclude">
        <source>%1 and %2 exclude each other</source>
        <translation>%1 と %2 は同時に指定できません</translation>
    </message>
    <message id="usage_usb_only">
        <source>an instrument found on USB, not with --simulate or --port</source>
        <translation>USB で見つけた機器 (--simulate や --port とは併用不可)</translation>
    </message>
    <message id="usage_bad_row">
        <source>%1 takes a row number, new or all, not "%2"</source>
        <translation>%1 には行番号、new または all を指定してください ("%2" は使えません)</translation>
    </message>
    <message id="usage_bad_number">
        <source>%1 takes a whole number, not "%2"</source>
        <translation>%1 には整数を指定してください ("%2" は使えません)</translation>
    </message>
    <message id="usage_range_items">
        <source>%1 takes an item from 0 to 5</source>
        <translation>%1 には 0 から 5 の項目を指定してください</translation>
    </message>
    <message id="usage_timeout_minimum">
        <source>%1 takes at least 1 second</source>
        <translation>%1 には 1 秒以上を指定してください</translation>
    </message>
    <message id="usage_needs_no_instrument">
        <source>%1 needs no instrument: leave out %2</source>
        <translation>%1 には機器は不要です: %2 を外してください</translation>
    </message>
    <message id="os_error_ENOSPC">
        <source>No space left on device</source>
        <translation>デバイスに空き領域がありません</translation>
    </message>
    <message id="os_error_EDQUOT">
        <source>Disk quota exceeded</source>
        <translation>ディスク使用量の上限を超えました</translation>
    </message>
    <message id="os_error_EACCES">
        <source>Permission denied</source>
        <translation>アクセスが拒否されました</translation>
    </message>
    <message id="os_error_EPERM">
        <source>Operation not permitted</source>
        <translation>操作が許可されていません</translation>
    </message>
    <message id="os_error_EROFS">
        <source>Read-only file system</source>
        <translation>読み取り専用のファイルシステムです</translation>
    </message>
    <message id="os_error_EISDIR">
        <source>Is a directory</source>
        <translation>フォルダーです</translation>
    </message>
    <message id="os_error_ENOTDIR">
        <source>Not a directory</source>
        <translation>フォルダーではありません</translation>
    </message>
    <message id="os_error_ENOENT">
        <source>No such file or directory</source>
        <translation>そのようなファイルやフォルダーはありません</translation>
    </message>
    <message id="os_error_EEXIST">
        <source>File exists</source>
        <translation>ファイルが既にあります</translation>
    </message>
    <message id="os_error_ENOTEMPTY">
        <source>Directory not empty</source>
        <translation>フォルダーが空ではありません</translation>
    </message>
    <message id="os_error_EIO">
        <source>Input/output error</source>
        <translation>入出力エラー</translation>
    </message>
    <message id="os_error_EBUSY">
        <source>Device or resource busy</source>
        <translation>デバイスまたはリソースが使用中です</translation>
    </message>
    <message id="os_error_ENXIO">
        <source>No such device or address</source>
        <translation>そのようなデバイスやアドレスはありません</translation>
    </message>
    <message id="os_error_ENODEV">
        <source>No such device</source>
        <translation>そのようなデバイスはありません</translation>
    </message>
    <message id="os_error_ENAMETOOLONG">
        <source>File name too long</source>
        <translation>ファイル名が長すぎます</translation>
    </message>
    <message id="os_error_ELOOP">
        <source>Too many levels of symbolic links</source>
        <translation>シンボリックリンクの階層が多すぎます</translation>
    </message>
    <message id="os_error_EMFILE">
        <source>Too many open files</source>
        <translation>開いているファイルが多すぎます</translation>
    </message>
    <message id="os_error_ENFILE">
        <source>Too many open files in system</source>
        <translation>システム全体で開いているファイルが多すぎます</translation>
    </message>
    <message id="os_error_ENOMEM">
        <source>Cannot allocate memory</source>
        <translation>メモリーを確保できません</translation>
    </message>
    <message id="os_error_EFBIG">
        <source>File too large</source>
        <translation>ファイルが大きすぎます</translation>
    </message>
    <message id="os_error_EXDEV">
        <source>Invalid cross-device link</source>
        <translation>別のファイルシステムへのリンクは作れません</translation>
    </message>
    <message id="os_error_EAGAIN">
        <source>Resource temporarily unavailable</source>
        <translation>リソースが一時的に使えません</translation>
    </message>
    <message id="os_error_ETXTBSY">
        <source>Text file busy</source>
        <translation>ファイルが使用中です</translation>
    </message>
    <message id="os_error_EINVAL">
        <source>Invalid argument</source>
        <translation>引数が無効です</translation>
    </message>
    <message id="os_error_EPIPE">
        <source>Broken pipe</source>
        <translation>パイプが切れました</translation>
    </message>
    <message id="os_error_EBADF">
        <source>Bad file descriptor</source>
        <translation>ファイル記述子が不正です</translation>
    </message>
    <message id="os_error_EINTR">
        <source>Interrupted system call</source>
        <translation>システムコールが中断されました</translation>
    </message>
    <message id="os_error_ENOTTY">
        <source>Inappropriate ioctl for device</source>
        <translation>このデバイスには使えない操作です</translation>
    </message>
    <message id="os_error_ETIMEDOUT">
        <source>Connection timed out</source>
        <translation>接続がタイムアウトしました</translation>
    </message>
    <message id="os_error_ECONNREFUSED">
        <source>Connection refused</source>
        <translation>接続が拒否されました</translation>
    </message>
    <message id="reason_not_regular">
        <source>not a regular file (%1)</source>
        <translation>通常のファイルではありません（%1）</translation>
    </message>
    <message id="file_type_directory">
        <source>a directory</source>
        <translation>フォルダー</translation>
    </message>
    <message id="file_type_fifo">
        <source>a FIFO</source>
        <translation>FIFO</translation>
    </message>
    <message id="file_type_char_device">
        <source>a character device</source>
        <translation>キャラクターデバイス</translation>
    </message>
    <message id="file_type_block_device">
        <source>a block device</source>
        <translation>ブロックデバイス</translation>
    </message>
    <message id="file_type_socket">
        <source>a socket</source>
        <translation>ソケット</translation>
    </message>
    <message id="file_type_symlink">
        <source>a symbolic link</source>
        <translation>シンボリックリンク</translation>
    </message>
    <message id="file_type_other">
        <source>of another kind</source>
        <translation>その他の種類</translation>
    </message>
    <message id="dive_axis_depth_unit">
        <source>m</source>
        <translation>m</translation>
    </message>
    <message id="dive_axis_temperature_unit">
        <source>°C</source>
        <translation>°C</translation>
    </message>
    <message id="reason_line">
        <source>line %1: %2</source>
        <translation>%1 行目: %2</translation>
    </message>
    <message id="reason_ends_inside_line">
        <source>the file ends inside this line (no line end)</source>
        <translation>ファイルがこの行の途中で終わっています（行末がありません）</translation>
    </message>
    <message id="reason_ends_expected">
        <source>the file ends here; expected %1</source>
        <translation>ファイルがここで終わっています。%1 が必要です</translation>
    </message>
    <message id="reason_ends_after_rows">
        <source>the file ends after %1 of %2 profile rows</source>
        <translation>プロファイル %2 行のうち %1 行でファイルが終わっています</translation>
    </message>
    <message id="reason_empty_line">
        <source>an empty line</source>
        <translation>空行</translation>
    </message>
    <message id="reason_expected_number_unit">
        <source>%1: expected a number and %2, found %3</source>
        <translation>%1: 数値と %2 が必要ですが、%3 でした</translation>
    </message>
    <message id="reason_expected_values">
        <source>%1: expected %2 values, found %3</source>
        <translation>%1: 値が %2 個必要ですが、%3 個でした</translation>
    </message>
    <message id="reason_expected_row">
        <source>expected a profile row of %1 values, found %2</source>
        <translation>値が %1 個のプロファイル行が必要ですが、%2 でした</translation>
    </message>
    <message id="reason_expected_found">
        <source>expected %1, found %2</source>
        <translation>%1 が必要ですが、%2 でした</translation>
    </message>
    <message id="reason_not_number_decimals">
        <source>%1: %2 is not a number with at most %3 decimals</source>
        <translation>%1: %2 は小数点以下 %3 桁までの数値ではありません</translation>
    </message>
    <message id="reason_not_number">
        <source>%1: %2 is not a number</source>
        <translation>%1: %2 は数値ではありません</translation>
    </message>
    <message id="reason_out_of_range">
        <source>%1: %2 is out of range</source>
        <translation>%1: %2 は範囲外です</translation>
    </message>
    <message id="reason_unknown_word">
        <source>%1: unknown word %2</source>
        <translation>%1: 不明な語 %2</translation>
    </message>
    <message id="reason_not_date">
        <source>%1: %2 is not a date yyyy-MM-dd</source>
        <translation>%1: %2 は yyyy-MM-dd 形式の日付ではありません</translation>
    </message>
    <message id="reason_not_calendar_date">
        <source>%1: %2 is not a calendar date</source>
        <translation>%1: %2 は存在しない日付です</translation>
    </message>
    <message id="reason_not_time">
        <source>%1: %2 is not a time HH:mm</source>
        <translation>%1: %2 は HH:mm 形式の時刻ではありません</translation>
    </message>
    <message id="reason_not_time_of_day">
        <source>%1: %2 is not a time of day</source>
        <translation>%1: %2 は存在しない時刻です</translation>
    </message>
    <message id="reason_time_not_sampling">
        <source>time %1 where the sampling of %2 s gives %3</source>
        <translation>時間が %1 ですが、サンプリング間隔 %2 秒では %3 になるはずです</translation>
    </message>
    <message id="reason_row_beyond_size">
        <source>a row beyond the profile size of %1: %2</source>
        <translation>プロファイルサイズ %1 を超える行: %2</translation>
    </message>
    <message id="reason_too_large">
        <source>the file is larger than %1 KB: not a dive CSV</source>
        <translation>ファイルが %1 KB を超えています。ダイブの CSV ではありません</translation>
    </message>
    <message id="reason_cannot_read_log_folder">
        <source>cannot read the log folder %1: %2</source>
        <translation>ログフォルダー %1 を読み込めません: %2</translation>
    </message>
    <message id="reason_cannot_read_voice_folder">
        <source>cannot read the voice folder %1: %2</source>
        <translation>音声フォルダー %1 を読み込めません: %2</translation>
    </message>
    <message id="reason_cannot_read_voice_folder_as_listed">
        <source>cannot read the voice folder: %1</source>
        <translation>音声フォルダーを読み込めません: %1</translation>
    </message>
    <message id="reason_cannot_read_file">
        <source>cannot read %1: %2</source>
        <translation>%1 を読み込めません: %2</translation>
    </message>
    <message id="reason_cannot_write_file">
        <source>cannot write %1: %2</source>
        <translation>%1 に書き込めません: %2</translation>
    </message>
    <message id="reason_cannot">
        <source>cannot %1: %2</source>
        <translation>%1 に失敗しました: %2</translation>
    </message>
    <message id="reason_no_dive_file">
        <source>no dive file %1 in %2</source>
        <translation>%2 にダイブファイル %1 がありません</translation>
    </message>
    <message id="reason_no_entry_time">
        <source>no entry date and time (the instrument's date was not valid)</source>
        <translation>潜水開始の日時がありません（機器の日付が有効ではありませんでした）</translation>
    </message>
    <message id="reason_nothing_to_export">
        <source>nothing to export: no readable dive and no saved clip</source>
        <translation>書き出すものがありません。読み込めるダイブも保存済みのクリップもありません</translation>
    </message>
    <message id="reason_file_shrank">
        <source>file shrank</source>
        <translation>ファイルが短くなりました</translation>
    </message>
</context>
</TS>
