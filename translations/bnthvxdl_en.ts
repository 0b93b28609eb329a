<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="button_reconnect">
        <source>&amp;Reconnect</source>
        <translation>&amp;Reconnect</translation>
    </message>
    <message id="Disconnect">
        <source>Disconnected</source>
        <translation>Disconnected</translation>
    </message>
    <message id="label_poweron_message">
        <source>Connect the BX340 with its USB cable and switch it on.</source>
        <translation>Connect the BX340 with its USB cable and switch it on.</translation>
    </message>
    <message id="open_serial_port">
        <source>Opening the serial port...</source>
        <translation>Opening the serial port...</translation>
    </message>
    <message id="initial_error">
        <source>The serial port could not be set up. Unplug the instrument and plug it in again.</source>
        <translation>The serial port could not be set up. Unplug the instrument and plug it in again.</translation>
    </message>
    <message id="label_recorded_voice">
        <source>Recorded voice</source>
        <translation>Recorded voice</translation>
    </message>
    <message id="button_download_voice">
        <source>Download &amp;voice</source>
        <translation>Download &amp;voice</translation>
    </message>
    <message id="label_dive_log">
        <source>Dive log</source>
        <translation>Dive log</translation>
    </message>
    <message id="button_download_log">
        <source>Download dive &amp;log</source>
        <translation>Download dive &amp;log</translation>
    </message>
    <message id="label_index_search_range">
        <source>&amp;Show entries from the last</source>
        <translation>&amp;Show entries from the last</translation>
    </message>
    <message id="comboBox_index_search_range0">
        <source>1 month</source>
        <translation>1 month</translation>
    </message>
    <message id="comboBox_index_search_range1">
        <source>3 months</source>
        <translation>3 months</translation>
    </message>
    <message id="comboBox_index_search_range2">
        <source>6 months</source>
        <translation>6 months</translation>
    </message>
    <message id="comboBox_index_search_range3">
        <source>1 year</source>
        <translation>1 year</translation>
    </message>
    <message id="comboBox_index_search_range4">
        <source>2 years</source>
        <translation>2 years</translation>
    </message>
    <message id="comboBox_index_search_range5">
        <source>5 years</source>
        <translation>5 years</translation>
    </message>
    <message id="target_model_error">
        <source>This instrument is not a BX340.</source>
        <translation>This instrument is not a BX340.</translation>
    </message>
    <message id="link_no_reply">
        <source>The instrument does not answer. Press Reconnect, or unplug it and plug it in again.</source>
        <translation>The instrument does not answer. Press Reconnect, or unplug it and plug it in again.</translation>
    </message>
    <message id="link_bad_reply">
        <source>The instrument's answer could not be read. Press Reconnect, or unplug it and plug it in again.</source>
        <translation>The instrument's answer could not be read. Press Reconnect, or unplug it and plug it in again.</translation>
    </message>
    <message id="download_complete">
        <source>Download complete.
</source>
        <translation>Download complete.
</translation>
    </message>
    <message id="recive_fail">
        <source>The download failed. Please try again.</source>
        <translation>The download failed. Please try again.</translation>
    </message>
    <message id="staging_busy">
        <source>Another download into this folder is running. Nothing was saved; try again when it has ended.</source>
        <translation>Another download into this folder is running. Nothing was saved; try again when it has ended.</translation>
    </message>
    <message id="retry_recive_fail">
        <source>The download failed after several retries. Switch the instrument off and on, then try again.</source>
        <translation>The download failed after several retries. Switch the instrument off and on, then try again.</translation>
    </message>
    <message id="save_fail">
        <source>The file could not be saved. Check the free space in your Downloads folder.
</source>
        <translation>The file could not be saved. Check the free space in your Downloads folder.
</translation>
    </message>
    <message id="save_fail_reason">
        <source>The file could not be saved: %1
</source>
        <translation>The file could not be saved: %1
</translation>
    </message>
    <message id="voice_retry_status">
        <source>Fetching the clip again (try %1 of 2)…</source>
        <translation>Fetching the clip again (try %1 of 2)…</translation>
    </message>
    <message id="benthovox_already_exist">
        <source>A BX340 is already connected. Unplug it, start the application again, then plug the instrument in.</source>
        <translation>A BX340 is already connected. Unplug it, start the application again, then plug the instrument in.</translation>
    </message>
    <message id="Could not save changes while quitting. Quit anyway?">
        <source>Could not save changes while quitting. Quit anyway?</source>
        <translation>Could not save changes while quitting. Quit anyway?</translation>
    </message>
    <message id="Quitting now will lose any changes you have made since the last successful save">
        <source>Quitting now will lose any changes you have made since the last successful save</source>
        <translation>Quitting now will lose any changes you have made since the last successful save</translation>
    </message>
    <message id="Quit anyway">
        <source>Quit anyway</source>
        <translation>Quit anyway</translation>
    </message>
    <message id="Cancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="menu_file">
        <source>&amp;File</source>
        <translation>&amp;File</translation>
    </message>
    <message id="menu_save">
        <source>&amp;Save</source>
        <translation>&amp;Save</translation>
    </message>
    <message id="menu_quit">
        <source>&amp;Quit</source>
        <translation>&amp;Quit</translation>
    </message>
    <message id="menu_instrument">
        <source>&amp;Instrument</source>
        <translation>&amp;Instrument</translation>
    </message>
    <message id="menu_plug_simulator">
        <source>&amp;Plug in simulated instrument</source>
        <translation>&amp;Plug in simulated instrument</translation>
    </message>
    <message id="menu_unplug_simulator">
        <source>&amp;Unplug simulated instrument</source>
        <translation>&amp;Unplug simulated instrument</translation>
    </message>
    <message id="serial_permission_hint">
        <source>You may not open the instrument&apos;s port. Install the udev rule 70-bnthvxdl.rules or add yourself to the dialout group, then log out and in again and plug the instrument in again (see man bnthvxdl or /usr/share/doc/bnthvxdl/README.Debian).</source>
        <translation>You may not open the instrument&apos;s port. Install the udev rule 70-bnthvxdl.rules or add yourself to the dialout group, then log out and in again and plug the instrument in again (see man bnthvxdl or /usr/share/doc/bnthvxdl/README.Debian).</translation>
    </message>
    <message id="serial_busy_hint">
        <source>Another program is using the instrument&apos;s port. Close it (or stop ModemManager) and plug the instrument in again (see man bnthvxdl or /usr/share/doc/bnthvxdl/README.Debian).</source>
        <translation>Another program is using the instrument&apos;s port. Close it (or stop ModemManager) and plug the instrument in again (see man bnthvxdl or /usr/share/doc/bnthvxdl/README.Debian).</translation>
    </message>
    <message id="menu_help">
        <source>&amp;Help</source>
        <translation>&amp;Help</translation>
    </message>
    <message id="menu_about">
        <source>&amp;About Bnthvxdl</source>
        <translation>&amp;About Bnthvxdl</translation>
    </message>
    <message id="about_title">
        <source>About Bnthvxdl</source>
        <translation>About Bnthvxdl</translation>
    </message>
    <message id="about_description">
        <source>Saves the voice clips and dive logs of a BX340 diving instrument on this computer.</source>
        <translation>Saves the voice clips and dive logs of a BX340 diving instrument on this computer.</translation>
    </message>
    <message id="about_instrument">
        <source>Connected instrument</source>
        <translation>Connected instrument</translation>
    </message>
    <message id="about_model">
        <source>Model</source>
        <translation>Model</translation>
    </message>
    <message id="about_firmware">
        <source>Firmware</source>
        <translation>Firmware</translation>
    </message>
    <message id="about_serial">
        <source>Serial number</source>
        <translation>Serial number</translation>
    </message>
    <message id="about_no_instrument">
        <source>No instrument is connected.</source>
        <translation>No instrument is connected.</translation>
    </message>
    <message id="accessible_progress">
        <source>Voice download progress</source>
        <translation>Voice download progress</translation>
    </message>
    <message id="accessible_picture">
        <source>Picture of the BX340</source>
        <translation>Picture of the BX340</translation>
    </message>
    <message id="dive_pane_name">
        <source>Dive</source>
        <translation>Dive</translation>
    </message>
    <message id="dive_chart_name">
        <source>Dive profile: depth and temperature over time</source>
        <translation>Dive profile: depth and temperature over time</translation>
    </message>
    <message id="dive_chart_missing">
        <source>The dive's chart cannot be shown: %1</source>
        <translation>The dive's chart cannot be shown: %1</translation>
    </message>
    <message id="dive_not_saved">
        <source>This dive is not saved on this computer yet.</source>
        <translation>This dive is not saved on this computer yet.</translation>
    </message>
    <message id="dive_download">
        <source>Download this dive</source>
        <translation>Download this dive</translation>
    </message>
    <message id="dive_series_depth">
        <source>Depth</source>
        <translation>Depth</translation>
    </message>
    <message id="dive_series_temperature">
        <source>Temperature</source>
        <translation>Temperature</translation>
    </message>
    <message id="dive_series_warnings">
        <source>Warnings</source>
        <translation>Warnings</translation>
    </message>
    <message id="dive_series_clips">
        <source>Voice clips</source>
        <translation>Voice clips</translation>
    </message>
    <message id="dive_axis_time">
        <source>Time (min)</source>
        <translation>Time (min)</translation>
    </message>
    <message id="dive_axis_depth">
        <source>Depth (m)</source>
        <translation>Depth (m)</translation>
    </message>
    <message id="dive_axis_temperature">
        <source>Temperature (°C)</source>
        <translation>Temperature (°C)</translation>
    </message>
    <message id="dive_summary_max_depth">
        <source>Max depth</source>
        <translation>Max depth</translation>
    </message>
    <message id="dive_summary_average_depth">
        <source>Average depth</source>
        <translation>Average depth</translation>
    </message>
    <message id="dive_summary_dive_time">
        <source>Dive time</source>
        <translation>Dive time</translation>
    </message>
    <message id="dive_summary_lowest_temperature">
        <source>Lowest temperature</source>
        <translation>Lowest temperature</translation>
    </message>
    <message id="dive_summary_warnings">
        <source>Warnings</source>
        <translation>Warnings</translation>
    </message>
    <message id="dive_value_depth">
        <source>%1 m</source>
        <translation>%1 m</translation>
    </message>
    <message id="dive_value_minutes">
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message id="dive_value_temperature">
        <source>%1 °C</source>
        <translation>%1 °C</translation>
    </message>
    <message id="dive_value_none">
        <source>None</source>
        <translation>None</translation>
    </message>
    <message id="dive_clips_heading">
        <source>Voice clips on this dive:</source>
        <translation>Voice clips on this dive:</translation>
    </message>
    <message id="dive_clip_play">
        <source>Play clip at %1: %2</source>
        <translation>Play clip at %1: %2</translation>
    </message>
    <message id="dive_clip_download">
        <source>Download clip at %1 (not saved): %2</source>
        <translation>Download clip at %1 (not saved): %2</translation>
    </message>
    <message id="dive_warning_slow">
        <source>Ascent too fast</source>
        <translation>Ascent too fast</translation>
    </message>
    <message id="dive_warning_deco">
        <source>Decompression stop</source>
        <translation>Decompression stop</translation>
    </message>
    <message id="dive_warning_deco_depth">
        <source>Above the decompression stop depth</source>
        <translation>Above the decompression stop depth</translation>
    </message>
    <message id="dive_warning_po2">
        <source>Oxygen partial pressure</source>
        <translation>Oxygen partial pressure</translation>
    </message>
    <message id="dive_warning_o2">
        <source>Oxygen exposure</source>
        <translation>Oxygen exposure</translation>
    </message>
    <message id="dive_warning_max_depth">
        <source>Maximum depth</source>
        <translation>Maximum depth</translation>
    </message>
    <message id="dive_warning_out_of_range">
        <source>Out of range</source>
        <translation>Out of range</translation>
    </message>
    <message id="playback_play">
        <source>Play</source>
        <translation>Play</translation>
    </message>
    <message id="playback_stop">
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message id="playback_position_name">
        <source>Playback position</source>
        <translation>Playback position</translation>
    </message>
    <message id="playback_not_saved">
        <source>Save the clip first to play it.</source>
        <translation>Save the clip first to play it.</translation>
    </message>
    <message id="clip_play_missing_file">
        <source>The clip's file cannot be read. Download the clip again.</source>
        <translation>The clip's file cannot be read. Download the clip again.</translation>
    </message>
    <message id="clip_play_no_audio_device">
        <source>No sound output is available. Connect a sound device or start the sound server, then press Play again.</source>
        <translation>No sound output is available. Connect a sound device or start the sound server, then press Play again.</translation>
    </message>
    <message id="clip_play_failed">
        <source>The clip could not be played.</source>
        <translation>The clip could not be played.</translation>
    </message>
    <message id="dive_none_selected">
        <source>Select a dive in the dive log list to see its profile here.</source>
        <translation>Select a dive in the dive log list to see its profile here.</translation>
    </message>
    <message id="dive_unreadable">
        <source>The saved file of this dive cannot be read (%1). Download the dive again.</source>
        <translation>The saved file of this dive cannot be read (%1). Download the dive again.</translation>
    </message>
    <message id="dive_download_unavailable">
        <source>The dive cannot be downloaded now. Wait until the current transfer has ended, or press Reconnect.</source>
        <translation>The dive cannot be downloaded now. Wait until the current transfer has ended, or press Reconnect.</translation>
    </message>
    <message id="clip_download_offer">
        <source>This clip is not saved yet. Download it now?</source>
        <translation>This clip is not saved yet. Download it now?</translation>
    </message>
    <message id="clip_download_yes">
        <source>Download</source>
        <translation>Download</translation>
    </message>
    <message id="clip_download_no">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="clip_download_unavailable">
        <source>The clip cannot be downloaded now. Wait until the current transfer has ended, or press Reconnect.</source>
        <translation>The clip cannot be downloaded now. Wait until the current transfer has ended, or press Reconnect.</translation>
    </message>
    <message id="voice_row_dive">
        <source>Recorded during the dive of %1</source>
        <translation>Recorded during the dive of %1</translation>
    </message>
    <message id="menu_export_logbook">
        <source>&amp;Export logbook…</source>
        <translation>&amp;Export logbook…</translation>
    </message>
    <message id="menu_export_dive">
        <source>Export this &amp;dive…</source>
        <translation>Export this &amp;dive…</translation>
    </message>
    <message id="export_dialog_title">
        <source>Export logbook</source>
        <translation>Export logbook</translation>
    </message>
    <message id="export_dialog_filter">
        <source>UDDF logbook (*.uddf)</source>
        <translation>UDDF logbook (*.uddf)</translation>
    </message>
    <message id="export_done_title">
        <source>The logbook was exported.</source>
        <translation>The logbook was exported.</translation>
    </message>
    <message id="export_done">
        <source>Written to %4:
Dives: %1
Clips: %2 (%3 of them on their dives)</source>
        <translation>Written to %4:
Dives: %1
Clips: %2 (%3 of them on their dives)</translation>
    </message>
    <message id="export_failed_title">
        <source>The logbook could not be exported.</source>
        <translation>The logbook could not be exported.</translation>
    </message>
    <message id="export_failed">
        <source>%1
Check the folder and try again.</source>
        <translation>%1
Check the folder and try again.</translation>
    </message>
    <message id="export_skipped">
        <source>These files could not be read and were left out:</source>
        <translation>These files could not be read and were left out:</translation>
    </message>
    <message id="cli_waiting_for_instrument">
        <source>waiting for an instrument (USB %1)...</source>
        <translation>waiting for an instrument (USB %1)...</translation>
    </message>
    <message id="cli_port_closed_identifying">
        <source>the instrument's port closed while identifying it</source>
        <translation>the instrument's port closed while identifying it</translation>
    </message>
    <message id="cli_port_closed_listing">
        <source>the instrument's port closed while reading its lists</source>
        <translation>the instrument's port closed while reading its lists</translation>
    </message>
    <message id="cli_port_closed_voice">
        <source>the instrument's port closed while downloading voice row %1</source>
        <translation>the instrument's port closed while downloading voice row %1</translation>
    </message>
    <message id="cli_port_closed_log">
        <source>the instrument's port closed while downloading log row %1</source>
        <translation>the instrument's port closed while downloading log row %1</translation>
    </message>
    <message id="cli_port_closed_idle">
        <source>the instrument's port closed between downloads</source>
        <translation>the instrument's port closed between downloads</translation>
    </message>
    <message id="cli_not_identified_kind">
        <source>the instrument was not identified: its reply to "#kind" names another model</source>
        <translation>the instrument was not identified: its reply to "#kind" names another model</translation>
    </message>
    <message id="cli_not_identified_detail">
        <source>the instrument was not identified: its reply to "#detail" was not understood</source>
        <translation>the instrument was not identified: its reply to "#detail" was not understood</translation>
    </message>
    <message id="cli_not_identified_gser">
        <source>the instrument was not identified: its reply to "#gser" was not understood</source>
        <translation>the instrument was not identified: its reply to "#gser" was not understood</translation>
    </message>
    <message id="cli_not_identified">
        <source>the instrument was not identified</source>
        <translation>the instrument was not identified</translation>
    </message>
    <message id="cli_disconnected_listing">
        <source>the instrument disconnected while its lists were read</source>
        <translation>the instrument disconnected while its lists were read</translation>
    </message>
    <message id="cli_disconnected_pending">
        <source>the instrument disconnected; %1 download(s) not started</source>
        <translation>the instrument disconnected; %1 download(s) not started</translation>
    </message>
    <message id="cli_downloads_not_saved">
        <source>%1 download(s) not saved</source>
        <translation>%1 download(s) not saved</translation>
    </message>
    <message id="cli_folders_not_made">
        <source>the download folders could not be made: name a writable folder with --downloads DIR</source>
        <translation>the download folders could not be made: name a writable folder with --downloads DIR</translation>
    </message>
    <message id="cli_stopped_by_signal">
        <source>%1: stopped</source>
        <translation>%1: stopped</translation>
    </message>
    <message id="button_download_all_voice">
        <source>All &amp;new clips</source>
        <translation>All &amp;new clips</translation>
    </message>
    <message id="button_download_all_log">
        <source>All ne&amp;w dives</source>
        <translation>All ne&amp;w dives</translation>
    </message>
    <message id="button_stop_batch">
        <source>S&amp;top</source>
        <translation>S&amp;top</translation>
    </message>
    <message id="accessible_batch_progress">
        <source>Download all new: progress</source>
        <translation>Download all new: progress</translation>
    </message>
    <message id="row_saved">
        <source>saved</source>
        <translation>saved</translation>
    </message>
    <message id="menu_download">
        <source>&amp;Download</source>
        <translation>&amp;Download</translation>
    </message>
    <message id="menu_download_all_voice">
        <source>All New &amp;Clips</source>
        <translation>All New &amp;Clips</translation>
    </message>
    <message id="menu_download_all_log">
        <source>All New D&amp;ives</source>
        <translation>All New D&amp;ives</translation>
    </message>
    <message id="menu_download_all">
        <source>&amp;Everything New</source>
        <translation>&amp;Everything New</translation>
    </message>
    <message id="menu_stop_batch">
        <source>&amp;Stop After This Item</source>
        <translation>&amp;Stop After This Item</translation>
    </message>
    <message id="batch_progress_clip">
        <source>Clip %1 of %2</source>
        <translation>Clip %1 of %2</translation>
    </message>
    <message id="batch_progress_dive">
        <source>Dive %1 of %2</source>
        <translation>Dive %1 of %2</translation>
    </message>
    <message id="batch_nothing_new">
        <source>Nothing new to download: every listed clip and dive is already saved.</source>
        <translation>Nothing new to download: every listed clip and dive is already saved.</translation>
    </message>
    <message id="batch_summary_stopped">
        <source>Stopped after the current item.</source>
        <translation>Stopped after the current item.</translation>
    </message>
    <message id="batch_summary_link_lost">
        <source>The instrument was disconnected. Plug it in again and download the rest with All new clips and All new dives.</source>
        <translation>The instrument was disconnected. Plug it in again and download the rest with All new clips and All new dives.</translation>
    </message>
    <message id="batch_summary_clips">
        <source>Clips: %1 saved, %2 failed.</source>
        <translation>Clips: %1 saved, %2 failed.</translation>
    </message>
    <message id="batch_summary_dives">
        <source>Dives: %1 saved, %2 failed.</source>
        <translation>Dives: %1 saved, %2 failed.</translation>
    </message>
    <message id="batch_summary_not_run">
        <source>%1 not downloaded.</source>
        <translation>%1 not downloaded.</translation>
    </message>
    <message id="batch_summary_failure">
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message id="batch_link_lost_reason">
        <source>The instrument was disconnected.</source>
        <translation>The instrument was disconnected.</translation>
    </message>
    <message id="batch_quit_refused">
        <source>New clips and dives are being downloaded. Press Stop (Esc) to end after the current item, then quit.</source>
        <translation>New clips and dives are being downloaded. Press Stop (Esc) to end after the current item, then quit.</translation>
    </message>
    <message id="export_progress">
        <source>Exporting the logbook…</source>
        <translation>Exporting the logbook…</translation>
    </message>
    <message id="export_cancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="export_busy">
        <source>Another export into this file is running.</source>
        <translation>Another export into this file is running.</translation>
    </message>
    <message id="tab_pages_name">
        <source>Pages of the window</source>
        <translation>Pages of the window</translation>
    </message>
    <message id="tab_instrument">
        <source>Instrument</source>
        <translation>Instrument</translation>
    </message>
    <message id="tab_logbook">
        <source>Logbook</source>
        <translation>Logbook</translation>
    </message>
    <message id="logbook_reading">
        <source>Reading the saved dives and clips…</source>
        <translation>Reading the saved dives and clips…</translation>
    </message>
    <message id="logbook_totals">
        <source>Dives: %1   Hours under water: %2   Deepest: %3 m   Longest: %4 min   Clips: %5</source>
        <translation>Dives: %1   Hours under water: %2   Deepest: %3 m   Longest: %4 min   Clips: %5</translation>
    </message>
    <message id="logbook_totals_name">
        <source>Logbook totals</source>
        <translation>Logbook totals</translation>
    </message>
    <message id="logbook_list_name">
        <source>Saved dives and clips</source>
        <translation>Saved dives and clips</translation>
    </message>
    <message id="logbook_column_date">
        <source>Date</source>
        <translation>Date</translation>
    </message>
    <message id="logbook_column_time">
        <source>Time</source>
        <translation>Time</translation>
    </message>
    <message id="logbook_column_dive_time">
        <source>Dive time</source>
        <translation>Dive time</translation>
    </message>
    <message id="logbook_column_max_depth">
        <source>Max depth</source>
        <translation>Max depth</translation>
    </message>
    <message id="logbook_minutes">
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message id="logbook_metres">
        <source>%1 m</source>
        <translation>%1 m</translation>
    </message>
    <message id="logbook_clip">
        <source>Clip %1</source>
        <translation>Clip %1</translation>
    </message>
    <message id="logbook_no_dive">
        <source>Clips of no dive</source>
        <translation>Clips of no dive</translation>
    </message>
    <message id="logbook_unreadable">
        <source>cannot be read</source>
        <translation>cannot be read</translation>
    </message>
    <message id="export_dive_dialog_title">
        <source>Export this dive</source>
        <translation>Export this dive</translation>
    </message>
    <message id="export_dive_done_title">
        <source>The dive was exported.</source>
        <translation>The dive was exported.</translation>
    </message>
    <message id="export_dive_failed_title">
        <source>The dive could not be exported.</source>
        <translation>The dive could not be exported.</translation>
    </message>
    <message id="link_lost_download">
        <source>The instrument was disconnected during the download. Plug it in again, then start the download again.</source>
        <translation>The instrument was disconnected during the download. Plug it in again, then start the download again.</translation>
    </message>
    <message id="link_lost_identification">
        <source>The instrument was disconnected while it was being identified. Plug it in again.</source>
        <translation>The instrument was disconnected while it was being identified. Plug it in again.</translation>
    </message>
    <message id="link_lost_voice_index">
        <source>The instrument was disconnected while its voice clips were being listed. Plug it in again to list them.</source>
        <translation>The instrument was disconnected while its voice clips were being listed. Plug it in again to list them.</translation>
    </message>
    <message id="link_lost_dive_walk">
        <source>The instrument was disconnected while its dives were being listed. Plug it in again to list them.</source>
        <translation>The instrument was disconnected while its dives were being listed. Plug it in again to list them.</translation>
    </message>
    <message id="menu_open_downloads">
        <source>Open the &amp;Downloads Folder</source>
        <translation>Open the &amp;Downloads Folder</translation>
    </message>
    <message id="menu_open_manual">
        <source>&amp;Read the Manual</source>
        <translation>&amp;Read the Manual</translation>
    </message>
    <message id="open_failed">
        <source>%1 could not be opened. Open it from your file manager.</source>
        <translation>%1 could not be opened. Open it from your file manager.</translation>
    </message>
    <message id="status_saved">
        <source>Everything is saved: each download is written to its file as soon as it is complete.</source>
        <translation>Everything is saved: each download is written to its file as soon as it is complete.</translation>
    </message>
    <message id="cli_batch_not_run">
        <source>%1 item(s) not started</source>
        <translation>%1 item(s) not started</translation>
    </message>
    <message id="cli_timed_out">
        <source>timed out: nothing moved for %1 s</source>
        <translation>timed out: nothing moved for %1 s</translation>
    </message>
    <message id="cli_timed_out_transfer">
        <source>while downloading %1</source>
        <translation>while downloading %1</translation>
    </message>
    <message id="cli_timed_out_waiting">
        <source>while waiting for an instrument</source>
        <translation>while waiting for an instrument</translation>
    </message>
    <message id="cli_timed_out_identifying">
        <source>while identifying the instrument</source>
        <translation>while identifying the instrument</translation>
    </message>
    <message id="cli_timed_out_listing">
        <source>while reading its lists</source>
        <translation>while reading its lists</translation>
    </message>
    <message id="cli_timed_out_between">
        <source>between downloads</source>
        <translation>between downloads</translation>
    </message>
    <message id="cli_not_answering">
        <source>the instrument does not answer "#kind"</source>
        <translation>the instrument does not answer "#kind"</translation>
    </message>
    <message id="usage_unknown_option">
        <source>unknown option %1</source>
        <translation>unknown option %1</translation>
    </message>
    <message id="usage_needs_value">
        <source>%1 needs a value</source>
        <translation>%1 needs a value</translation>
    </message>
    <message id="usage_unexpected_argument">
        <source>unexpected argument "%1"</source>
        <translation>unexpected argument "%1"</translation>
    </message>
    <message id="usage_only_with">
        <source>%1 applies only with %2</source>
        <translation>%1 applies only with %2</translation>
    </message>
    <message id="usage_takes_no_value">
        <source>%1 takes no value</source>
        <translation>%1 takes no value</translation>
    </message>
    <message id="usage_ambiguous_option">
        <source>ambiguous option %1</source>
        <translation>ambiguous option %1</translation>
    </message>
    <message id="usage_try_help">
        <source>Try "%1 --help" for the options.</source>
        <translation>Try "%1 --help" for the options.</translation>
    </message>
    <message id="output_not_written">
        <source>standard output could not be written</source>
        <translation>standard output could not be written</translation>
    </message>
    <message id="save_fail_free_space">
        <source>Free some space in %1 and download again.</source>
        <translation>Free some space in %1 and download again.</translation>
    </message>
    <message id="save_fail_permission">
        <source>Make %1 writable for you and download again.</source>
        <translation>Make %1 writable for you and download again.</translation>
    </message>
    <message id="clip_kept_at">
        <source>The whole clip was kept in %1.</source>
        <translation>The whole clip was kept in %1.</translation>
    </message>
    <message id="no_system_log">
        <source>no system log here (/dev/log is missing): log lines are not kept; --verbose shows them on standard error</source>
        <translation>no system log here (/dev/log is missing): log lines are not kept; --verbose shows them on standard error</translation>
    </message>
    <message id="usage_bad_usb_id">
        <source>%1 takes a hexadecimal USB ID, not "%2"</source>
        <translation>%1 takes a hexadecimal USB ID, not "%2"</translation>
    </message>
    <message id="usage_exclude">
        <source>%1 and %2 exclude each other</source>
        <translation>%1 and %2 exclude each other</translation>
    </message>
    <message id="usage_usb_only">
        <source>an instrument found on USB, not with --simulate or --port</source>
        <translation>an instrument found on USB, not with --simulate or --port</translation>
    </message>
    <message id="usage_bad_row">
        <source>%1 takes a row number, new or all, not "%2"</source>
        <translation>%1 takes a row number, new or all, not "%2"</translation>
    </message>
    <message id="usage_bad_number">
        <source>%1 takes a whole number, not "%2"</source>
        <translation>%1 takes a whole number, not "%2"</translation>
    </message>
    <message id="usage_range_items">
        <source>%1 takes an item from 0 to 5</source>
        <translation>%1 takes an item from 0 to 5</translation>
    </message>
    <message id="usage_timeout_minimum">
        <source>%1 takes at least 1 second</source>
        <translation>%1 takes at least 1 second</translation>
    </message>
    <message id="usage_needs_no_instrument">
        <source>%1 needs no instrument: leave out %2</source>
        <translation>%1 needs no instrument: leave out %2</translation>
    </message>
    <message id="os_error_ENOSPC">
        <source>No space left on device</source>
        <translation>No space left on device</translation>
    </message>
    <message id="os_error_EDQUOT">
        <source>Disk quota exceeded</source>
        <translation>Disk quota exceeded</translation>
    </message>
    <message id="os_error_EACCES">
        <source>Permission denied</source>
        <translation>Permission denied</translation>
    </message>
    <message id="os_error_EPERM">
        <source>Operation not permitted</source>
        <translation>Operation not permitted</translation>
    </message>
    <message id="os_error_EROFS">
        <source>Read-only file system</source>
        <translation>Read-only file system</translation>
    </message>
    <message id="os_error_EISDIR">
        <source>Is a directory</source>
        <translation>Is a directory</translation>
    </message>
    <message id="os_error_ENOTDIR">
        <source>Not a directory</source>
        <translation>Not a directory</translation>
    </message>
    <message id="os_error_ENOENT">
        <source>No such file or directory</source>
        <translation>No such file or directory</translation>
    </message>
    <message id="os_error_EEXIST">
        <source>File exists</source>
        <translation>File exists</translation>
    </message>
    <message id="os_error_ENOTEMPTY">
        <source>Directory not empty</source>
        <translation>Directory not empty</translation>
    </message>
    <message id="os_error_EIO">
        <source>Input/output error</source>
        <translation>Input/output error</translation>
    </message>
    <message id="os_error_EBUSY">
        <source>Device or resource busy</source>
        <translation>Device or resource busy</translation>
    </message>
    <message id="os_error_ENXIO">
        <source>No such device or address</source>
        <translation>No such device or address</translation>
    </message>
    <message id="os_error_ENODEV">
        <source>No such device</source>
        <translation>No such device</translation>
    </message>
    <message id="os_error_ENAMETOOLONG">
        <source>File name too long</source>
        <translation>File name too long</translation>
    </message>
    <message id="os_error_ELOOP">
        <source>Too many levels of symbolic links</source>
        <translation>Too many levels of symbolic links</translation>
    </message>
    <message id="os_error_EMFILE">
        <source>Too many open files</source>
        <translation>Too many open files</translation>
    </message>
    <message id="os_error_ENFILE">
        <source>Too many open files in system</source>
        <translation>Too many open files in system</translation>
    </message>
    <message id="os_error_ENOMEM">
        <source>Cannot allocate memory</source>
        <translation>Cannot allocate memory</translation>
    </message>
    <message id="os_error_EFBIG">
        <source>File too large</source>
        <translation>File too large</translation>
    </message>
    <message id="os_error_EXDEV">
        <source>Invalid cross-device link</source>
        <translation>Invalid cross-device link</translation>
    </message>
    <message id="os_error_EAGAIN">
        <source>Resource temporarily unavailable</source>
        <translation>Resource temporarily unavailable</translation>
    </message>
    <message id="os_error_ETXTBSY">
        <source>Text file busy</source>
        <translation>Text file busy</translation>
    </message>
    <message id="os_error_EINVAL">
        <source>Invalid argument</source>
        <translation>Invalid argument</translation>
    </message>
    <message id="os_error_EPIPE">
        <source>Broken pipe</source>
        <translation>Broken pipe</translation>
    </message>
    <message id="os_error_EBADF">
        <source>Bad file descriptor</source>
        <translation>Bad file descriptor</translation>
    </message>
    <message id="os_error_EINTR">
        <source>Interrupted system call</source>
        <translation>Interrupted system call</translation>
    </message>
    <message id="os_error_ENOTTY">
        <source>Inappropriate ioctl for device</source>
        <translation>Inappropriate ioctl for device</translation>
    </message>
    <message id="os_error_ETIMEDOUT">
        <source>Connection timed out</source>
        <translation>Connection timed out</translation>
    </message>
    <message id="os_error_ECONNREFUSED">
        <source>Connection refused</source>
        <translation>Connection refused</translation>
    </message>
    <message id="reason_not_regular">
        <source>not a regular file (%1)</source>
        <translation>not a regular file (%1)</translation>
    </message>
    <message id="file_type_directory">
        <source>a directory</source>
        <translation>a directory</translation>
    </message>
    <message id="file_type_fifo">
        <source>a FIFO</source>
        <translation>a FIFO</translation>
    </message>
    <message id="file_type_char_device">
        <source>a character device</source>
        <translation>a character device</translation>
    </message>
    <message id="file_type_block_device">
        <source>a block device</source>
        <translation>a block device</translation>
    </message>
    <message id="file_type_socket">
        <source>a socket</source>
        <translation>a socket</translation>
    </message>
    <message id="file_type_symlink">
        <source>a symbolic link</source>
        <translation>a symbolic link</translation>
    </message>
    <message id="file_type_other">
        <source>of another kind</source>
        <translation>of another kind</translation>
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
        <translation>line %1: %2</translation>
    </message>
    <message id="reason_ends_inside_line">
        <source>the file ends inside this line (no line end)</source>
        <translation>the file ends inside this line (no line end)</translation>
    </message>
    <message id="reason_ends_expected">
        <source>the file ends here; expected %1</source>
        <translation>the file ends here; expected %1</translation>
    </message>
    <message id="reason_ends_after_rows">
        <source>the file ends after %1 of %2 profile rows</source>
        <translation>the file ends after %1 of %2 profile rows</translation>
    </message>
    <message id="reason_empty_line">
        <source>an empty line</source>
        <translation>an empty line</translation>
    </message>
    <message id="reason_expected_number_unit">
        <source>%1: expected a number and %2, found %3</source>
        <translation>%1: expected a number and %2, found %3</translation>
    </message>
    <message id="reason_expected_values">
        <source>%1: expected %2 values, found %3</source>
        <translation>%1: expected %2 values, found %3</translation>
    </message>
    <message id="reason_expected_row">
        <source>expected a profile row of %1 values, found %2</source>
        <translation>expected a profile row of %1 values, found %2</translation>
    </message>
    <message id="reason_expected_found">
        <source>expected %1, found %2</source>
        <translation>expected %1, found %2</translation>
    </message>
    <message id="reason_not_number_decimals">
        <source>%1: %2 is not a number with at most %3 decimals</source>
        <translation>%1: %2 is not a number with at most %3 decimals</translation>
    </message>
    <message id="reason_not_number">
        <source>%1: %2 is not a number</source>
        <translation>%1: %2 is not a number</translation>
    </message>
    <message id="reason_out_of_range">
        <source>%1: %2 is out of range</source>
        <translation>%1: %2 is out of range</translation>
    </message>
    <message id="reason_unknown_word">
        <source>%1: unknown word %2</source>
        <translation>%1: unknown word %2</translation>
    </message>
    <message id="reason_not_date">
        <source>%1: %2 is not a date yyyy-MM-dd</source>
        <translation>%1: %2 is not a date yyyy-MM-dd</translation>
    </message>
    <message id="reason_not_calendar_date">
        <source>%1: %2 is not a calendar date</source>
        <translation>%1: %2 is not a calendar date</translation>
    </message>
    <message id="reason_not_time">
        <source>%1: %2 is not a time HH:mm</source>
        <translation>%1: %2 is not a time HH:mm</translation>
    </message>
    <message id="reason_not_time_of_day">
        <source>%1: %2 is not a time of day</source>
        <translation>%1: %2 is not a time of day</translation>
    </message>
    <message id="reason_time_not_sampling">
        <source>time %1 where the sampling of %2 s gives %3</source>
        <translation>time %1 where the sampling of %2 s gives %3</translation>
    </message>
    <message id="reason_row_beyond_size">
        <source>a row beyond the profile size of %1: %2</source>
        <translation>a row beyond the profile size of %1: %2</translation>
    </message>
    <message id="reason_too_large">
        <source>the file is larger than %1 KB: not a dive CSV</source>
        <translation>the file is larger than %1 KB: not a dive CSV</translation>
    </message>
    <message id="reason_cannot_read_log_folder">
        <source>cannot read the log folder %1: %2</source>
        <translation>cannot read the log folder %1: %2</translation>
    </message>
    <message id="reason_cannot_read_voice_folder">
        <source>cannot read the voice folder %1: %2</source>
        <translation>cannot read the voice folder %1: %2</translation>
    </message>
    <message id="reason_cannot_read_voice_folder_as_listed">
        <source>cannot read the voice folder: %1</source>
        <translation>cannot read the voice folder: %1</translation>
    </message>
    <message id="reason_cannot_read_file">
        <source>cannot read %1: %2</source>
        <translation>cannot read %1: %2</translation>
    </message>
    <message id="reason_cannot_write_file">
        <source>cannot write %1: %2</source>
        <translation>cannot write %1: %2</translation>
    </message>
    <message id="reason_cannot">
        <source>cannot %1: %2</source>
        <translation>cannot %1: %2</translation>
    </message>
    <message id="reason_no_dive_file">
        <source>no dive file %1 in %2</source>
        <translation>no dive file %1 in %2</translation>
    </message>
    <message id="reason_no_entry_time">
        <source>no entry date and time (the instrument's date was not valid)</source>
        <translation>no entry date and time (the instrument's date was not valid)</translation>
    </message>
    <message id="reason_nothing_to_export">
        <source>nothing to export: no readable dive and no saved clip</source>
        <translation>nothing to export: no readable dive and no saved clip</translation>
    </message>
    <message id="reason_file_shrank">
        <source>file shrank</source>
        <translation>file shrank</translation>
    </message>
</context>
</TS>
