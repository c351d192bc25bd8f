<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CalibrationPanel</name>
    <message>
        <source>读取模块设置</source>
        <translation>Reading the module&apos;s settings</translation>
    </message>
    <message>
        <source>校准前读数: 等待稳定</source>
        <translation>As found: waiting for stable readings</translation>
    </message>
    <message>
        <source>写入偏移值</source>
        <translation>Writing the offset</translation>
    </message>
    <message>
        <source>等待模块更新</source>
        <translation>Waiting for the module to update</translation>
    </message>
    <message>
        <source>校准后读数: 等待稳定</source>
        <translation>As left: waiting for stable readings</translation>
    </message>
    <message>
        <source>读回设置</source>
        <translation>Reading the settings back</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>正在查找模块, 请先停止查找!</source>
        <translation>A module search is running: stop it first!</translation>
    </message>
    <message>
        <source>串口未打开!</source>
        <translation>The serial port is not open!</translation>
    </message>
    <message>
        <source>请先输入参考值!</source>
        <translation>Enter the reference value first!</translation>
    </message>
    <message>
        <source>请输入有效数字!</source>
        <translation>Enter a valid number!</translation>
    </message>
    <message>
        <source>设定点 %1 / %2: %3 °C</source>
        <translation>Set-point %1 of %2: %3 °C</translation>
    </message>
    <message>
        <source>设定点 %1 已完成, 请输入设定点 %2 的参考值</source>
        <translation>Set-point %1 done: enter the reference value of set-point %2</translation>
    </message>
    <message>
        <source>合格</source>
        <translation>Pass</translation>
    </message>
    <message>
        <source>不合格: %1</source>
        <translation>Fail: %1</translation>
    </message>
    <message>
        <source>%1 个模块中 %2 个合格</source>
        <translation>%2 of %1 modules passed</translation>
    </message>
    <message>
        <source>合格 (不确定度内)</source>
        <translation>Pass within the uncertainty</translation>
    </message>
    <message>
        <source>不合格</source>
        <translation>Fail</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>通讯失败: %1</source>
        <translation>Communication failed: %1</translation>
    </message>
    <message>
        <source>传感器错误 (读数 -2048)</source>
        <translation>Sensor error (reads -2048)</translation>
    </message>
    <message>
        <source>读数未能稳定</source>
        <translation>The readings did not settle</translation>
    </message>
    <message>
        <source>所需偏移值 %1 °C 超出模块范围 (-12.8 … 12.7 °C), 未写入</source>
        <translation>The offset needed, %1 °C, is outside what the module holds (-12.8 … 12.7 °C); nothing was written</translation>
    </message>
    <message>
        <source>模块未接受偏移值</source>
        <translation>The module did not take the offset</translation>
    </message>
    <message>
        <source>读回的偏移值与写入的不同</source>
        <translation>The offset read back differs from the one written</translation>
    </message>
    <message>
        <source>校准后读数超出允差</source>
        <translation>As left is outside the tolerance</translation>
    </message>
    <message>
        <source>保存证书</source>
        <translation>Save certificate</translation>
    </message>
    <message>
        <source>PDF 文件 (*.pdf)</source>
        <translation>PDF files (*.pdf)</translation>
    </message>
    <message>
        <source>证书 PDF</source>
        <translation>Certificate PDF</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>证书 CSV</source>
        <translation>Certificate CSV</translation>
    </message>
    <message>
        <source>保存全部证书 (选择文件夹)</source>
        <translation>Save every certificate (choose the folder)</translation>
    </message>
    <message>
        <source>证书</source>
        <translation>Certificate</translation>
    </message>
    <message>
        <source>无 PDF</source>
        <translation>no PDF writer</translation>
    </message>
    <message>
        <source>%1 份证书 (PDF, CSV)</source>
        <translation>%1 certificates (PDF, CSV)</translation>
    </message>
</context>
<context>
    <name>DetectionPanel</name>
    <message>
        <source>停止查找</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source> (波特率寄存器 = %1, 重启后生效)</source>
        <translation> (baud rate register = %1, takes effect at the next restart)</translation>
    </message>
    <message>
        <source>模块: 地址 = %1, 波特率 = %2</source>
        <translation>Module: address = %1, baud rate = %2</translation>
    </message>
    <message>
        <source>模块: 地址 = %1, 波特率代码 = %2 (不明)</source>
        <translation>Module: address = %1, baud rate code = %2 (unknown)</translation>
    </message>
    <message>
        <source>检测已停止!</source>
        <translation>Detection stopped!</translation>
    </message>
    <message>
        <source>开始检测: COM-%1, 网络端口 (波特率由设备服务器设定)</source>
        <translation>Detection started: COM-%1, network port (the baud rate is set on the device server)</translation>
    </message>
    <message>
        <source>模块: 地址 = %1, 波特率由设备服务器设定 (波特率寄存器 = %2)</source>
        <translation>Module: address = %1, baud rate set on the device server (baud rate register = %2)</translation>
    </message>
    <message>
        <source>完成检测: COM-%1, 网络端口, </source>
        <translation>Detection finished: COM-%1, network port, </translation>
    </message>
</context>
<context>
    <name>MonitorLog</name>
    <message>
        <source>日志文件写入失败!</source>
        <translation>Could not write the log file!</translation>
    </message>
    <message>
        <source>无法记录到文件!</source>
        <translation>Cannot log to file!</translation>
    </message>
    <message>
        <source>无法创建文件夹 %1</source>
        <translation>Cannot create the folder %1</translation>
    </message>
    <message>
        <source>保存日志</source>
        <translation>Save Log</translation>
    </message>
    <message>
        <source>日志文件 (*.log *.txt)</source>
        <translation>Log files (*.log *.txt)</translation>
    </message>
    <message>
        <source>日志保存失败!</source>
        <translation>Could not save the log!</translation>
    </message>
    <message>
        <source>日志已保存: %1 行</source>
        <translation>Log saved: %1 lines</translation>
    </message>
    <message>
        <source>会话记录文件出错, 只保存了监视框中的最后几行:</source>
        <translation>The session file failed; only the last lines shown in the box were saved:</translation>
    </message>
    <message>
        <source>无法创建文件 %1</source>
        <translation>Cannot create the file %1</translation>
    </message>
</context>
<context>
    <name>NetworkPorts</name>
    <message>
        <source>请输入名称!</source>
        <translation>Enter a name!</translation>
    </message>
    <message>
        <source>名称过长 (最多 %1 个字符)!</source>
        <translation>The name is too long (at most %1 characters)!</translation>
    </message>
    <message>
        <source>请输入主机名或 IP 地址!</source>
        <translation>Enter a host name or IP address!</translation>
    </message>
    <message>
        <source>主机名或 IP 地址无效: %1</source>
        <translation>Not a valid host name or IP address: %1</translation>
    </message>
    <message>
        <source>端口号须在 1 到 65535 之间!</source>
        <translation>The port number must be between 1 and 65535!</translation>
    </message>
    <message>
        <source>名称已存在: %1 (COM%2)</source>
        <translation>The name is taken already: %1 (COM%2)</translation>
    </message>
    <message>
        <source>%1 已添加为 COM%2</source>
        <translation>%1 is listed already as COM%2</translation>
    </message>
    <message>
        <source>没有空闲的端口号 (COM%1 … COM%2 均已使用)!</source>
        <translation>No free port number (COM%1 … COM%2 are all taken)!</translation>
    </message>
</context>
<context>
    <name>ProfilePanel</name>
    <message>
        <source>保存配置…</source>
        <translation>Save profile…</translation>
    </message>
    <message>
        <source>载入配置…</source>
        <translation>Load profile…</translation>
    </message>
    <message>
        <source>比较</source>
        <translation>Compare</translation>
    </message>
    <message>
        <source>请输入有效数字!</source>
        <translation>Enter a valid number!</translation>
    </message>
    <message>
        <source>配置文件</source>
        <translation>Profiles</translation>
    </message>
    <message>
        <source>无法读取配置文件: %1</source>
        <translation>Cannot read the profile: %1</translation>
    </message>
    <message>
        <source>配置文件有误:</source>
        <translation>The profile is refused:</translation>
    </message>
    <message>
        <source>保存配置</source>
        <translation>Save profile</translation>
    </message>
    <message>
        <source>读取配置失败: %1</source>
        <translation>Reading the settings failed: %1</translation>
    </message>
    <message>
        <source>无法保存配置: %1</source>
        <translation>Cannot save the profile: %1</translation>
    </message>
    <message>
        <source>配置已保存: %1</source>
        <translation>Profile saved: %1</translation>
    </message>
    <message>
        <source>模块与配置一致 (%1 项)</source>
        <translation>The module matches the profile (%1 settings)</translation>
    </message>
    <message>
        <source>%1: 模块 %2, 配置 %3</source>
        <translation>%1: module %2, profile %3</translation>
    </message>
    <message>
        <source>模块与配置不同:</source>
        <translation>The module differs from the profile:</translation>
    </message>
    <message>
        <source>载入配置</source>
        <translation>Load profile</translation>
    </message>
    <message>
        <source>配置写入失败: %1</source>
        <translation>Writing the profile failed: %1</translation>
    </message>
    <message>
        <source>配置已写入 (%1 项改变)</source>
        <translation>Profile written (%1 settings changed)</translation>
    </message>
    <message>
        <source>重启后生效: %1</source>
        <translation>In force after a restart: %1</translation>
    </message>
</context>
<context>
    <name>Records</name>
    <message>
        <source>记录未能保存: %1</source>
        <translation>The record was not kept: %1</translation>
    </message>
</context>
<context>
    <name>RequestCycle</name>
    <message>
        <source>发送失败: </source>
        <translation>Send failed: </translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No reply</translation>
    </message>
    <message>
        <source>校验错误</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>非预期的应答</source>
        <translation>Unexpected reply</translation>
    </message>
    <message>
        <source>异常应答: %1</source>
        <translation>Exception reply: %1</translation>
    </message>
</context>
<context>
    <name>SaveReport</name>
    <message>
        <source>%1 已保存</source>
        <translation>%1 saved</translation>
    </message>
    <message>
        <source>%1 保存失败!</source>
        <translation>%1: save failed!</translation>
    </message>
</context>
<context>
    <name>StatusLine</name>
    <message>
        <source>应答 %1 ms</source>
        <translation>answers in %1 ms</translation>
    </message>
    <message>
        <source> (最长 %1 ms)</source>
        <translation> (at most %1 ms)</translation>
    </message>
    <message>
        <source>适配器延迟 %1 ms</source>
        <translation>adapter holds %1 ms</translation>
    </message>
    <message>
        <source>回显已滤除</source>
        <translation>echo dropped</translation>
    </message>
    <message>
        <source>地址 %1: </source>
        <translation>station %1: </translation>
    </message>
    <message>
        <source>地址 %1</source>
        <translation>station %1</translation>
    </message>
    <message>
        <source>非法功能</source>
        <translation>illegal function</translation>
    </message>
    <message>
        <source>非法数据地址</source>
        <translation>illegal data address</translation>
    </message>
    <message>
        <source>非法数据值</source>
        <translation>illegal data value</translation>
    </message>
    <message>
        <source>从站设备故障</source>
        <translation>device failure</translation>
    </message>
    <message>
        <source>异常码 %1</source>
        <translation>exception %1</translation>
    </message>
    <message>
        <source>读取成功</source>
        <translation>read</translation>
    </message>
    <message>
        <source>复位成功: 地址 %1, 9600 8N1</source>
        <translation>reset: address %1, 9600 8N1</translation>
    </message>
    <message>
        <source>模块重启</source>
        <translation>module restarting</translation>
    </message>
    <message>
        <source>设置成功</source>
        <translation>set</translation>
    </message>
    <message>
        <source>重启后生效</source>
        <translation>in force after a restart</translation>
    </message>
    <message>
        <source>无应答 (%1 s)</source>
        <translation>no reply (%1 s)</translation>
    </message>
    <message>
        <source>模块拒绝: %1</source>
        <translation>refused by the module: %1</translation>
    </message>
    <message>
        <source>应答校验错误</source>
        <translation>reply CRC error</translation>
    </message>
    <message>
        <source>应答不符</source>
        <translation>reply does not match the request</translation>
    </message>
    <message>
        <source>发送失败</source>
        <translation>write failed</translation>
    </message>
    <message>
        <source>串口已断开</source>
        <translation>port lost</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <source>复位只在模块上电后 2 s 内有效</source>
        <translation>a reset is taken only within 2 s of power-up</translation>
    </message>
    <message>
        <source>地址 %1 写 %2</source>
        <translation>station %1 write %2</translation>
    </message>
    <message>
        <source>地址 %1 读 %2</source>
        <translation>station %1 read %2</translation>
    </message>
    <message>
        <source>串口未打开</source>
        <translation>port closed</translation>
    </message>
</context>
<context>
    <name>SurveyPanel</name>
    <message>
        <source>查找线路设置 (%1 种) 最多 %2 秒; 之后在每个有应答的设置扫描地址 %3 … %4, 每个地址的等待时间%5计算</source>
        <translation>Finding the line&apos;s settings (%1 to try): at most %2 s; then addresses %3 … %4 are swept at each setting where something answers, each address waited for %5</translation>
    </message>
    <message>
        <source>探测 %1 最多 %2 秒; 有应答时扫描地址 %3 … %4, 每个地址的等待时间%5计算</source>
        <translation>Probing %1: at most %2 s; if something answers, addresses %3 … %4 are swept, each address waited for %5</translation>
    </message>
    <message>
        <source>按应答余量 %1 毫秒</source>
        <translation>by the turnaround allowance of %1 ms</translation>
    </message>
    <message>
        <source>按模块应答广播的快慢</source>
        <translation>by how fast the modules answered the broadcast</translation>
    </message>
    <message>
        <source>扫描地址 %1 (%2), 每个地址等 %3 毫秒 (%4), 还剩最多 %5 秒</source>
        <translation>Sweeping address %1 (%2), %3 ms an address (%4), at most %5 s left</translation>
    </message>
    <message>
        <source>模块应答用了 %1 毫秒</source>
        <translation>the modules took %1 ms to answer</translation>
    </message>
    <message>
        <source>应答时间未测出</source>
        <translation>the answers could not be timed</translation>
    </message>
    <message>
        <source>%1 有应答, 但没有一个地址应答: 模块可能需要更长的时间 (试将应答余量设为 %2 ms)</source>
        <translation>Something answered at %1 but no address did: the modules may need more time (try a turnaround allowance of %2 ms)</translation>
    </message>
    <message>
        <source>正在查找模块, 请先停止查找!</source>
        <translation>A module search is running: stop it first!</translation>
    </message>
    <message>
        <source>请先选择串口!</source>
        <translation>Select a serial port first!</translation>
    </message>
    <message>
        <source>正在停止…</source>
        <translation>Stopping…</translation>
    </message>
    <message>
        <source>不支持该波特率!</source>
        <translation>This baud rate is not supported!</translation>
    </message>
    <message>
        <source>串口打开失败!</source>
        <translation>Failed to open the serial port!</translation>
    </message>
    <message>
        <source>串口已断开!</source>
        <translation>The serial port was disconnected!</translation>
    </message>
    <message>
        <source>改地址: %1</source>
        <translation>Changing the address: %1</translation>
    </message>
    <message>
        <source>查找线路设置: %1</source>
        <translation>Finding the line&apos;s settings: %1</translation>
    </message>
    <message>
        <source>读取地址 %1 的模块 (%2)</source>
        <translation>Reading the module at address %1 (%2)</translation>
    </message>
    <message>
        <source>发送失败!</source>
        <translation>Sending failed!</translation>
    </message>
    <message>
        <source>已停止: 找到 %1 个地址</source>
        <translation>Stopped: %1 addresses found</translation>
    </message>
    <message>
        <source>完成: 找到 %1 个地址</source>
        <translation>Done: %1 addresses found</translation>
    </message>
    <message>
        <source>完成: 任何设置都无应答</source>
        <translation>Done: nothing answered at any setting</translation>
    </message>
    <message>
        <source>线路有噪声: %1</source>
        <translation>The line is noisy at %1</translation>
    </message>
    <message>
        <source>地址 %1 的模块已改为地址 %2</source>
        <translation>The module at address %1 is now at address %2</translation>
    </message>
    <message>
        <source>地址 %1 已被占用, 未改地址!</source>
        <translation>Address %1 is in use: the address was not changed!</translation>
    </message>
    <message>
        <source>地址 %1 无应答, 未改地址!</source>
        <translation>Nothing answers at address %1: the address was not changed!</translation>
    </message>
    <message>
        <source>改地址失败!</source>
        <translation>Changing the address failed!</translation>
    </message>
    <message>
        <source>地址 %1 上不是一个模块, 不能改地址!</source>
        <translation>Address %1 does not hold one module: its address cannot be changed!</translation>
    </message>
    <message>
        <source>站地址为 1 … 247!</source>
        <translation>Station addresses are 1 … 247!</translation>
    </message>
    <message>
        <source>地址 %1 上不是一个模块, 不能选用!</source>
        <translation>Address %1 does not hold one module: it cannot be picked!</translation>
    </message>
    <message>
        <source>串口 COM%1 已不在列表中!</source>
        <translation>COM%1 is no longer in the port list!</translation>
    </message>
    <message>
        <source>模块</source>
        <translation>module</translation>
    </message>
    <message>
        <source>一个地址上有多个模块</source>
        <translation>several modules on one address</translation>
    </message>
    <message>
        <source>线路有噪声</source>
        <translation>noisy line</translation>
    </message>
    <message>
        <source>保存CSV…</source>
        <translation>Save CSV…</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>无法保存文件!</source>
        <translation>Could not save the file!</translation>
    </message>
    <message>
        <source>主窗口的波特率不是模块的波特率!</source>
        <translation>The main window&apos;s baud rate is not one of the module&apos;s!</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Reads</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>应答时间 中值/最长</source>
        <translation>Turnaround median / worst</translation>
    </message>
    <message>
        <source>延迟</source>
        <translation>Latency</translation>
    </message>
    <message>
        <source>回显</source>
        <translation>Echo</translation>
    </message>
    <message>
        <source>CRC 错误</source>
        <translation>CRC errors</translation>
    </message>
    <message>
        <source>未请求的帧</source>
        <translation>Unasked frames</translation>
    </message>
    <message>
        <source>有 (%1)</source>
        <translation>Seen (%1)</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
</context>
<context>
    <name>frmMain</name>
    <message>
        <source>%1 (USB 延迟定时器 %2 ms)</source>
        <translation>%1 (USB latency timer %2 ms)</translation>
    </message>
    <message>
        <source>TQM8LK 调试软件</source>
        <translation>TQM8LK Setup Tool</translation>
    </message>
    <message>
        <source>通迅口</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <source>不支持43000</source>
        <translation>43000 is not supported</translation>
    </message>
    <message>
        <source>PC端停止位不支持1.5位</source>
        <translation>The PC side does not support 1.5 stop bits</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>自动查找</source>
        <translation>Detect</translation>
    </message>
    <message>
        <source>请先关闭串口</source>
        <translation>Close the serial port first</translation>
    </message>
    <message>
        <source>本软件不支持43000波特率<byte value="xd"/>
</source>
        <translation>This tool does not support 43000 baud<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>未发现串口!</source>
        <translation>No serial port found!</translation>
    </message>
    <message>
        <source>无法使用 COM%1 (%2): %3</source>
        <translation>Cannot use COM%1 (%2): %3</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>串口打开失败!</source>
        <translation>Failed to open the serial port!</translation>
    </message>
    <message>
        <source>不支持该波特率!</source>
        <translation>This baud rate is not supported!</translation>
    </message>
    <message>
        <source>串口已断开!</source>
        <translation>The serial port was disconnected!</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>需要配置的设备的站地址，广播请用0</source>
        <translation>Station address of the device to set up; 0 for broadcast</translation>
    </message>
    <message>
        <source>站地址设置</source>
        <translation>Station address</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>不支持</source>
        <translation>n/a</translation>
    </message>
    <message>
        <source>修改后需要重启</source>
        <translation>Takes effect after a restart</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>PC端不支持1.5，可使用2.0停止位测试,修改后需要重启</source>
        <translation>The PC side does not support 1.5: test with 2 stop bits. Takes effect after a restart</translation>
    </message>
    <message>
        <source>复位通信参数</source>
        <translation>Reset comms</translation>
    </message>
    <message>
        <source>在模块上电2秒内发送指令可进行波特率，校验，停止位，站地址复位成9600，8 N 1 1</source>
        <translation>Sent within 2 s after the module powers up, resets baud rate, parity, stop bits and station address to 9600, 8 N 1, 1</translation>
    </message>
    <message>
        <source>重启模块</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>实时温度(℃)</source>
        <translation>Temperature (℃)</translation>
    </message>
    <message>
        <source>偏移值设置</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>设置范围为(-12.8~12.7)</source>
        <translation>Range -12.8 to 12.7</translation>
    </message>
    <message>
        <source>温度更新时间(秒）</source>
        <translation>Update time (s)</translation>
    </message>
    <message>
        <source>自动发送时间间隔（S）</source>
        <translation>Auto-send interval (s)</translation>
    </message>
    <message>
        <source>为0时关闭自动发送功能</source>
        <translation>0 turns auto-send off</translation>
    </message>
    <message>
        <source>通信LED闪模式设置</source>
        <translation>Comm. LED blink mode</translation>
    </message>
    <message>
        <source>模式1</source>
        <translation>Mode 1</translation>
    </message>
    <message>
        <source>模式2</source>
        <translation>Mode 2</translation>
    </message>
    <message>
        <source>模式1为收到数据就闪，模式2为收到正确数据才闪</source>
        <translation>Mode 1 blinks on any data received, mode 2 only on valid data</translation>
    </message>
    <message>
        <source>请选择</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>随机ID，会重复</source>
        <translation>Random ID, may repeat</translation>
    </message>
    <message>
        <source>传感器类型</source>
        <translation>Sensor type</translation>
    </message>
    <message>
        <source>LED灯设置</source>
        <translation>LED</translation>
    </message>
    <message>
        <source>自动发送功能</source>
        <translation>Auto-send</translation>
    </message>
    <message>
        <source>自动发送协议</source>
        <translation>Auto-send protocol</translation>
    </message>
    <message>
        <source>协议1</source>
        <translation>Prot. 1</translation>
    </message>
    <message>
        <source>协议2</source>
        <translation>Prot. 2</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>请先选择<byte value="xd"/>
</source>
        <translation>Select an entry first<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>请输入有效数字!</source>
        <translation>Enter a valid number!</translation>
    </message>
    <message>
        <source>复位成功</source>
        <translation>Reset done</translation>
    </message>
    <message>
        <source>发送: </source>
        <translation>Sent: </translation>
    </message>
    <message>
        <source>串口未打开!</source>
        <translation>The serial port is not open!</translation>
    </message>
    <message>
        <source>接收: </source>
        <translation>Received: </translation>
    </message>
    <message>
        <source>开始检测: COM-%1, 波特率 = %2</source>
        <translation>Detection started: COM-%1, baud rate = %2</translation>
    </message>
    <message>
        <source>收到: </source>
        <translation>Received: </translation>
    </message>
    <message>
        <source>完成检测: COM-%1, 波特率 = %2, </source>
        <translation>Detection finished: COM-%1, baud rate = %2, </translation>
    </message>
    <message>
        <source>通讯正常</source>
        <translation>communication OK</translation>
    </message>
    <message>
        <source>通讯超时</source>
        <translation>communication timed out</translation>
    </message>
    <message>
        <source>检测完成!</source>
        <translation>Detection complete!</translation>
    </message>
    <message>
        <source>COM%1 正在使用, 请先关闭端口!</source>
        <translation>COM%1 is in use: close the port first!</translation>
    </message>
    <message>
        <source>COM%1 不是网络端口!</source>
        <translation>COM%1 is not a network port!</translation>
    </message>
    <message>
        <source>网络连接断开, 重新连接失败!</source>
        <translation>The network connection was lost and could not be made again!</translation>
    </message>
    <message>
        <source>COM%1 连接断开: %2</source>
        <translation>COM%1 connection lost: %2</translation>
    </message>
    <message>
        <source>COM%1 已重新连接</source>
        <translation>COM%1 connected again</translation>
    </message>
</context>
<context>
    <name>frmMain/Frame4</name>
    <message>
        <source>打开</source>
        <translation>On</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Off</translation>
    </message>
</context>
<context>
    <name>frmMain/Frame6</name>
    <message>
        <source>关闭</source>
        <translation>Off</translation>
    </message>
</context>
<context>
    <name>frmMain/Frame9</name>
    <message>
        <source>打开</source>
        <translation>On</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Off</translation>
    </message>
</context>
<context>
    <name>frmSplash</name>
    <message>
        <source>TQM8LK 温度变送模块调试软件 Morvane</source>
        <translation>TQM8LK Temperature Transmitter Setup Tool Morvane</translation>
    </message>
    <message>
        <source>温度变送模块</source>
        <translation>Temp. transmitter</translation>
    </message>
    <message>
        <source>调试软件</source>
        <translation>Setup tool</translation>
    </message>
    <message>
        <source>版权信息</source>
        <translation>Copyright</translation>
    </message>
    <message>
        <source>使用说明</source>
        <translation>User manual</translation>
    </message>
</context>
<context>
    <name>tqm::CalibrationEntry</name>
    <message>
        <source>校准…</source>
        <translation>Calibration…</translation>
    </message>
</context>
<context>
    <name>tqm::MainMenu</name>
    <message>
        <source>文件(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>保存日志…</source>
        <translation>Save log…</translation>
    </message>
    <message>
        <source>保存配置…</source>
        <translation>Save profile…</translation>
    </message>
    <message>
        <source>载入配置…</source>
        <translation>Load profile…</translation>
    </message>
    <message>
        <source>比较配置…</source>
        <translation>Compare profile…</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>视图(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>扩展视图</source>
        <translation>Extended view</translation>
    </message>
    <message>
        <source>温度曲线</source>
        <translation>Temperature trend</translation>
    </message>
    <message>
        <source>总线…</source>
        <translation>Bus…</translation>
    </message>
    <message>
        <source>记录…</source>
        <translation>Records…</translation>
    </message>
    <message>
        <source>工具(&amp;T)</source>
        <translation>&amp;Tools</translation>
    </message>
    <message>
        <source>校准…</source>
        <translation>Calibration…</translation>
    </message>
    <message>
        <source>自动查找</source>
        <translation>Detect</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>使用说明</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>快捷键</source>
        <translation>Keys</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>F12  扩展视图
F11  温度曲线
F8  总线
F9  记录</source>
        <translation>F12  Extended view
F11  Temperature trend
F8  Bus
F9  Records</translation>
    </message>
    <message>
        <source>网络端口…</source>
        <translation>Network ports…</translation>
    </message>
    <message>
        <source>线路设置…</source>
        <translation>Line settings…</translation>
    </message>
</context>
<context>
    <name>tqm::MonitorMenu</name>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>保存日志…</source>
        <translation>Save Log…</translation>
    </message>
    <message>
        <source>时间戳</source>
        <translation>Time Stamps</translation>
    </message>
    <message>
        <source>记录到文件</source>
        <translation>Log to File</translation>
    </message>
    <message>
        <source>无法记录到文件!</source>
        <translation>Cannot log to file!</translation>
    </message>
    <message>
        <source>温度曲线</source>
        <translation>Temperature Trend</translation>
    </message>
    <message>
        <source>总线…</source>
        <translation>Bus…</translation>
    </message>
</context>
<context>
    <name>tqm::NetworkPortsDialog</name>
    <message>
        <source>网络端口</source>
        <translation>Network ports</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>RTU over TCP (串口服务器)</source>
        <translation>RTU over TCP (serial device server)</translation>
    </message>
    <message>
        <source>Modbus TCP (网关)</source>
        <translation>Modbus TCP (gateway)</translation>
    </message>
    <message>
        <source>类型:</source>
        <translation>Kind:</translation>
    </message>
    <message>
        <source>主机:</source>
        <translation>Host:</translation>
    </message>
    <message>
        <source>端口号:</source>
        <translation>Port number:</translation>
    </message>
    <message>
        <source>名称:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>已添加 COM%1: %2</source>
        <translation>Added COM%1: %2</translation>
    </message>
    <message>
        <source>已删除 COM%1</source>
        <translation>Removed COM%1</translation>
    </message>
</context>
<context>
    <name>tqm::frmBus</name>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>总线表 CSV</source>
        <translation>Bus table CSV</translation>
    </message>
    <message>
        <source>总线</source>
        <translation>Bus</translation>
    </message>
    <message>
        <source>只试主窗口的波特率、校验位和停止位</source>
        <translation>Only the main window&apos;s baud rate, parity and stop bits</translation>
    </message>
    <message>
        <source>模块从收完请求到开始应答最多用的时间. 自动: 按模块应答广播的快慢计算每个地址的等待时间; 有应答但没有地址应答时, 试设一个更大的值</source>
        <translation>The longest a module takes from the end of a request to the start of its answer. Auto: each address&apos;s wait follows from how fast the modules answered the broadcast; when something answered but no address did, try a larger value</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>传感器</source>
        <translation>Sensor</translation>
    </message>
    <message>
        <source>温度</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>结论</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <source>依据</source>
        <translation>Evidence</translation>
    </message>
    <message>
        <source>选用</source>
        <translation>Use</translation>
    </message>
    <message>
        <source>在主窗口选中该模块的串口、波特率、校验位、停止位和地址</source>
        <translation>Selects the module&apos;s port, baud rate, parity, stop bits and address in the main window</translation>
    </message>
    <message>
        <source>改地址…</source>
        <translation>Change Address…</translation>
    </message>
    <message>
        <source>保存CSV…</source>
        <translation>Save CSV…</translation>
    </message>
    <message>
        <source>应答余量</source>
        <translation>Turnaround</translation>
    </message>
    <message>
        <source>改地址</source>
        <translation>Change Address</translation>
    </message>
    <message>
        <source>地址 %1 的模块的新地址:</source>
        <translation>New address of the module at address %1:</translation>
    </message>
</context>
<context>
    <name>tqm::frmCalibration</name>
    <message>
        <source>请输入</source>
        <translation>enter it</translation>
    </message>
    <message>
        <source>工位</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>校准</source>
        <translation>Calibration</translation>
    </message>
    <message>
        <source>未给出</source>
        <translation>not given</translation>
    </message>
    <message>
        <source>参考值</source>
        <translation>Reference value</translation>
    </message>
    <message>
        <source>参考仪器编号</source>
        <translation>Reference instrument ID</translation>
    </message>
    <message>
        <source>不确定度</source>
        <translation>Uncertainty</translation>
    </message>
    <message>
        <source>允差</source>
        <translation>Tolerance</translation>
    </message>
    <message>
        <source>操作员</source>
        <translation>Operator</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>保存 PDF…</source>
        <translation>Save PDF…</translation>
    </message>
    <message>
        <source>保存 CSV…</source>
        <translation>Save CSV…</translation>
    </message>
    <message>
        <source>读数</source>
        <translation>Readings</translation>
    </message>
    <message>
        <source>校准结束后在此显示证书</source>
        <translation>The certificate is shown here when the calibration ends</translation>
    </message>
    <message>
        <source>校准前</source>
        <translation>As found</translation>
    </message>
    <message>
        <source>校准后</source>
        <translation>As left</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>主窗口的地址</source>
        <translation>the main window&apos;s address</translation>
    </message>
    <message>
        <source>总线上找到的</source>
        <translation>Found on the bus</translation>
    </message>
    <message>
        <source>模块地址</source>
        <translation>Module addresses</translation>
    </message>
    <message>
        <source>设定点数</source>
        <translation>Set-points</translation>
    </message>
    <message>
        <source>环境温度</source>
        <translation>Ambient temperature</translation>
    </message>
    <message>
        <source>相对湿度</source>
        <translation>Relative humidity</translation>
    </message>
    <message>
        <source>参考仪器证书</source>
        <translation>Reference&apos;s certificate</translation>
    </message>
    <message>
        <source>参考仪器有效期</source>
        <translation>Reference&apos;s certificate due</translation>
    </message>
    <message>
        <source>客户</source>
        <translation>Customer</translation>
    </message>
    <message>
        <source>批准人</source>
        <translation>Authorised by</translation>
    </message>
    <message>
        <source>恒温槽稳定性</source>
        <translation>Bath stability</translation>
    </message>
    <message>
        <source>恒温槽均匀性</source>
        <translation>Bath uniformity</translation>
    </message>
    <message>
        <source>下一设定点</source>
        <translation>Next set-point</translation>
    </message>
    <message>
        <source>保存全部证书…</source>
        <translation>Save all certificates…</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>模块 ID</source>
        <translation>Module ID</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>偏移值</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>U (k=2)</source>
        <translation>U (k=2)</translation>
    </message>
    <message>
        <source>结论</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <source>原因</source>
        <translation>Reason</translation>
    </message>
    <message>
        <source>地址 %1</source>
        <translation>station %1</translation>
    </message>
</context>
<context>
    <name>tqm::frmRecords</name>
    <message>
        <source>记录 CSV</source>
        <translation>Records CSV</translation>
    </message>
    <message>
        <source>证书 PDF</source>
        <translation>Certificate PDF</translation>
    </message>
    <message>
        <source>配置</source>
        <translation>Provisioning</translation>
    </message>
    <message>
        <source>校准</source>
        <translation>Calibration</translation>
    </message>
    <message>
        <source>应用配置文件</source>
        <translation>Profile applied</translation>
    </message>
    <message>
        <source>改地址</source>
        <translation>Readdressed</translation>
    </message>
    <message>
        <source>复位通信参数</source>
        <translation>Communication reset</translation>
    </message>
    <message>
        <source>写入设置</source>
        <translation>Setting written</translation>
    </message>
    <message>
        <source>记录</source>
        <translation>Records</translation>
    </message>
    <message>
        <source>日期</source>
        <translation>Dates</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>通过</source>
        <translation>Pass</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Fail</translation>
    </message>
    <message>
        <source>查询</source>
        <translation>Query</translation>
    </message>
    <message>
        <source>开始时间</source>
        <translation>Started</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>模块ID</source>
        <translation>Module ID</translation>
    </message>
    <message>
        <source>工位</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>操作员</source>
        <translation>Operator</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Outcome</translation>
    </message>
    <message>
        <source>原因</source>
        <translation>Reason</translation>
    </message>
    <message>
        <source>导出CSV…</source>
        <translation>Export CSV…</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>共 %1 条记录</source>
        <translation>%1 records</translation>
    </message>
    <message>
        <source>无法读取记录: </source>
        <translation>Cannot read the records: </translation>
    </message>
    <message>
        <source>模块ID应为十进制数或十六进制数 (0x79C1)</source>
        <translation>The module ID is a decimal or a hex number (0x79C1)</translation>
    </message>
    <message>
        <source>记录 %1</source>
        <translation>Record %1</translation>
    </message>
    <message>
        <source>编号</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>结束时间</source>
        <translation>Ended</translation>
    </message>
    <message>
        <source>模块</source>
        <translation>Module</translation>
    </message>
    <message>
        <source>测量</source>
        <translation>Measured</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Setting</translation>
    </message>
    <message>
        <source>之前</source>
        <translation>Before</translation>
    </message>
    <message>
        <source>之后</source>
        <translation>After</translation>
    </message>
    <message>
        <source>保存证书…</source>
        <translation>Save the certificate…</translation>
    </message>
    <message>
        <source>保存证书</source>
        <translation>Save the certificate</translation>
    </message>
    <message>
        <source>PDF 文件 (*.pdf)</source>
        <translation>PDF files (*.pdf)</translation>
    </message>
    <message>
        <source>服务器: 待发送 %1 条, 已发送 %2 条</source>
        <translation>Server: %1 waiting, %2 sent</translation>
    </message>
    <message>
        <source>, 正在发送…</source>
        <translation>, sending…</translation>
    </message>
    <message>
        <source>, 上次错误: %1</source>
        <translation>, last error: %1</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
</context>
<context>
    <name>tqm::frmTrend</name>
    <message>
        <source>温度曲线 CSV</source>
        <translation>Trend CSV</translation>
    </message>
    <message>
        <source>温度曲线 PNG</source>
        <translation>Trend PNG</translation>
    </message>
    <message>
        <source>温度曲线</source>
        <translation>Temperature Trend</translation>
    </message>
    <message>
        <source>1 分钟</source>
        <translation>1 min</translation>
    </message>
    <message>
        <source>10 分钟</source>
        <translation>10 min</translation>
    </message>
    <message>
        <source>1 小时</source>
        <translation>1 h</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>定时读取</source>
        <translation>Read every</translation>
    </message>
    <message>
        <source> 秒</source>
        <translation> s</translation>
    </message>
    <message>
        <source>保存为CSV</source>
        <translation>Save as CSV</translation>
    </message>
    <message>
        <source>保存为PNG</source>
        <translation>Save as PNG</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>温度 (°C)</source>
        <translation>Temperature (°C)</translation>
    </message>
    <message>
        <source>时间范围</source>
        <translation>Time span</translation>
    </message>
    <message>
        <source>最新: </source>
        <translation>Last: </translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>最小: %1    最大: %2    平均: %3</source>
        <translation>Min: %1    Max: %2    Mean: %3</translation>
    </message>
    <message>
        <source>错误: %1 次</source>
        <translation>Errors: %1</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>PNG 图像 (*.png)</source>
        <translation>PNG images (*.png)</translation>
    </message>
    <message>
        <source>清除曲线</source>
        <translation>Clear Curve</translation>
    </message>
    <message>
        <source>打开CSV…</source>
        <translation>Open CSV…</translation>
    </message>
    <message>
        <source>实时曲线</source>
        <translation>Live Curve</translation>
    </message>
    <message>
        <source>滚轮: 缩放时间    拖动: 平移    双击: 回到所选时间范围</source>
        <translation>Wheel: zoom time    Drag: pan    Double-click: back to the chosen span</translation>
    </message>
    <message>
        <source>温度曲线 - %1</source>
        <translation>Temperature Trend - %1</translation>
    </message>
    <message>
        <source>光标: %1    %2</source>
        <translation>Pointer: %1    %2</translation>
    </message>
    <message>
        <source>文件是空的</source>
        <translation>The file is empty</translation>
    </message>
    <message>
        <source>第 %1 行不是温度曲线的数据</source>
        <translation>Line %1 is not temperature trend data</translation>
    </message>
    <message>
        <source>打开CSV</source>
        <translation>Open CSV</translation>
    </message>
    <message>
        <source>打开失败!</source>
        <translation>Open failed!</translation>
    </message>
    <message>
        <source>地址框</source>
        <translation>address box</translation>
    </message>
    <message>
        <source>依次读取的站号, 例如 1,7,9 或 1-5; 空着: 主窗口地址框的站号</source>
        <translation>The stations read in turn, e.g. 1,7,9 or 1-5; empty: the station in the main window&apos;s address box</translation>
    </message>
    <message>
        <source>连续</source>
        <translation>Continuous</translation>
    </message>
    <message>
        <source>读完一轮马上读下一轮, 线路允许多快就多快</source>
        <translation>Start the next round as soon as one ends, as fast as the line allows</translation>
    </message>
    <message>
        <source>站号</source>
        <translation>Stations</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Reads</translation>
    </message>
    <message>
        <source>应答</source>
        <translation>Answers</translation>
    </message>
    <message>
        <source>超时</source>
        <translation>Time-outs</translation>
    </message>
    <message>
        <source>校验错误</source>
        <translation>CRC errors</translation>
    </message>
    <message>
        <source>异常应答</source>
        <translation>Exceptions</translation>
    </message>
    <message>
        <source>应答时间中位数 (ms)</source>
        <translation>Turnaround median (ms)</translation>
    </message>
    <message>
        <source>最长 (ms)</source>
        <translation>Worst (ms)</translation>
    </message>
    <message>
        <source>请输入有效的站号, 例如 1,7,9 或 1-5</source>
        <translation>Enter valid stations, e.g. 1,7,9 or 1-5</translation>
    </message>
    <message>
        <source>站 %1</source>
        <translation>Station %1</translation>
    </message>
    <message>
        <source>站 %1: %2</source>
        <translation>Station %1: %2</translation>
    </message>
</context>
<context>
    <name>tqm::frmLineSettings</name>
    <message>
        <source>线路设置</source>
        <translation>Line settings</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>有回显</source>
        <translation>Echoes</translation>
    </message>
    <message>
        <source>无回显</source>
        <translation>No echo</translation>
    </message>
    <message>
        <source>二线制转换器可能把发送的字节送回: 自动识别, 或指定有无回显</source>
        <translation>A 2-wire adapter may send back what is sent: found out by itself, or set here</translation>
    </message>
    <message>
        <source>每次请求最长等待应答的时间; 每个模块的应答时间在此之内自动学习</source>
        <translation>The longest any request waits for its answer; each module&apos;s own time is learned within it</translation>
    </message>
    <message>
        <source>转换器需要 RTS 控制收发方向时选中; 下次打开串口时生效</source>
        <translation>Tick when the adapter needs RTS to switch its direction; taken at the port&apos;s next open</translation>
    </message>
    <message>
        <source>回显:</source>
        <translation>Echo:</translation>
    </message>
    <message>
        <source>最长应答时间:</source>
        <translation>Longest wait for an answer:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>COM%1 用 RTS 控制 RS-485 方向</source>
        <translation>COM%1: RTS drives the RS-485 direction</translation>
    </message>
    <message>
        <source>RS-485 方向控制: 未选串口</source>
        <translation>RS-485 direction: no port chosen</translation>
    </message>
</context>
</TS>
