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
        <source>You may not open the instrument&apos;s port. Install the udev rule 70-bnthvxdl.rules (see the README) or add yourself to the dialout group, then log out and in again and plug the instrument in again.</source>
        <translation>You may not open the instrument&apos;s port. Install the udev rule 70-bnthvxdl.rules (see the README) or add yourself to the dialout group, then log out and in again and plug the instrument in again.</translation>
    </message>
    <message id="serial_busy_hint">
        <source>Another program is using the instrument&apos;s port. Close it (or stop ModemManager) and plug the instrument in again.</source>
        <translation>Another program is using the instrument&apos;s port. Close it (or stop ModemManager) and plug the instrument in again.</translation>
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
</context>
</TS>
